// The body of the commands that hand an option text to the graphics system as it is
// (SetHeuristics, SetRenderingOpts): they differ only in the HC_ call that takes it.
#pragma once

#include "framework/CommandErrors.h"

#include <string>

namespace Lumo::HOOPS {

// Narrows the text to UTF-8 (one without a narrow form is refused before anything is opened),
// then calls `set` with it on the current HOOPS view's picture segment. Throws as the command
// whose errors are given when the current view is no HOOPS view.
void SetOnPictureSegment(const CommandErrors& errors, const std::wstring& options,
                         void (*set)(const char* list));

} // namespace Lumo::HOOPS
