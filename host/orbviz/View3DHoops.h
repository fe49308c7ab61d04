#pragma once

#include <hoops/hc.h>
#include <lumocore/Camera.h>
#include <lumocore/IView3D.h>
#include <orbviz/OrbVizExport.h>
#include <orbviz/View3DAdapterHoops.h>

#include <memory>
#include <string>

namespace Lumo::HOOPS {

// A HOOPS-backed view: a picture segment of its own in the graphics system.
class ORBVIZ_API View3DHoops : public OrbVizCore::IView3D, public LumoCore::ICameraProvider {
public:
    // Makes a new, empty picture segment.
    View3DHoops();
    // Deletes the picture segment.
    ~View3DHoops() override;
    View3DHoops(const View3DHoops&) = delete;
    View3DHoops& operator=(const View3DHoops&) = delete;

    std::string GetViewKind() const override;
    LumoCore::ACamera* GetCamera() override;
    virtual OrbVizHoops::View3DAdapterHoops* GetHoopsAdapter();

    HC_KEY GetPictureKey() const { return m_picture; } // inline: most command runs read it
    // Writes the picture's content as a metafile. The name is Latin-1; the file is opened
    // under the platform's file-name encoding (UTF-8 here). A name with a NUL is refused
    // with std::invalid_argument; write failures throw std::runtime_error.
    void DumpHMF(std::string fileName);
    // Replaces the picture's content with a metafile's (UTF-8 path) and records the scene.
    void LoadHMF(const std::string& path);
    // Replaces the picture's content with the built-in scene and records it.
    void LoadBuiltinScene();

private:
    HC_KEY m_picture;
    LumoCore::ACamera m_camera;
    std::unique_ptr<OrbVizHoops::View3DAdapterHoops> m_adapter;
};

} // namespace Lumo::HOOPS
