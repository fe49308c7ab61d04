/*
 * Implements two simple views that answer with a fixed kind name, the plain one also lending out a
 * camera of its own.
 */
#include <orbviz/PlainViews.h>

namespace OrbVizCore {

PlainCameraView::PlainCameraView() = default;
PlainCameraView::~PlainCameraView() = default;

std::string PlainCameraView::GetViewKind() const {
    return "plain";
}

// The camera is a member of the view, so the pointer is valid only as long as the view lives.
LumoCore::ACamera* PlainCameraView::GetCamera() {
    return &m_camera;
}

SketchView::~SketchView() = default;

std::string SketchView::GetViewKind() const {
    return "sketch";
}

} // namespace OrbVizCore
