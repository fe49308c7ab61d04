// Drawing a gathered draw list: everything of a picture after the segments have been read, so
// that it makes no HC_ calls and any thread may run it.
#pragma once

#include "DrawList.h"

#include <render/Render.h>

#include <cstddef>

namespace hoops::render::detail {

// The picture of a window of that size showing the list, framed as given. Takes the process's
// graphics context for the time it draws (making it at the first picture); throws
// RenderUnavailable when there is none, std::runtime_error "cannot render: ..." when the driver
// fails.
Image DrawPicture(const DrawList& list, const Framing& framing, const Camera& camera, int width,
                  int height, std::size_t maxBufferBytes, const PictureOptions& options);

} // namespace hoops::render::detail
