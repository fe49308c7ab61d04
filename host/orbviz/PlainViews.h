#pragma once

#include <lumocore/Camera.h>
#include <lumocore/IView3D.h>
#include <orbviz/OrbVizExport.h>

namespace OrbVizCore {

// A view of another class than the HOOPS view that provides a camera.
class ORBVIZ_API PlainCameraView : public IView3D, public LumoCore::ICameraProvider {
public:
    PlainCameraView();
    ~PlainCameraView() override;
    std::string GetViewKind() const override;
    LumoCore::ACamera* GetCamera() override;

private:
    LumoCore::ACamera m_camera;
};

// A view without a camera.
class ORBVIZ_API SketchView : public IView3D {
public:
    ~SketchView() override;
    std::string GetViewKind() const override;
};

} // namespace OrbVizCore
