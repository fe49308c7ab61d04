// Drawing a kept scene: everything of a picture after the segments have been read, so that it
// makes no HC_ calls and the warm-up can draw scenes made up in code through it.
#pragma once

#include "GlContext.h"
#include "KeptScene.h"

#include <render/Render.h>

namespace hoops::render::detail {

// The picture of a window of that size showing the scene, framed as given. The context must be
// current on the calling thread (RenderContext::Current); throws std::runtime_error "cannot
// render: ..." when the driver fails.
Image DrawScene(RenderContext& context, const KeptScene& scene, const Framing& framing,
                const Camera& camera, int width, int height, const PictureOptions& options);

} // namespace hoops::render::detail
