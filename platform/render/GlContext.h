// The one graphics context of the process: made at the first picture, current on the thread
// that made it, kept until the process ends.
#pragma once

#include <string>

namespace hoops::render::detail {

// Makes the context current (creating it the first time). Throws RenderUnavailable with the
// system's reason when it cannot; a failure is remembered and reported again without retrying.
void UseContext();

} // namespace hoops::render::detail
