#include "BuiltinScene.h"

#include <hoops/HoopsSystem.h>
#include <orbviz/View3DHoops.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace Lumo::HOOPS {

namespace {

// Latin-1 to UTF-8: every byte is the code point of its own value.
std::string Latin1ToUtf8(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == 0) {
            throw std::invalid_argument("DumpHMF: the file name holds a NUL character at "
                                        "position " +
                                        std::to_string(i));
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

HC_KEY CreatePicture() {
    static std::atomic<unsigned long> views{0};
    const std::string name = "/lumo_view_" + std::to_string(++views);
    const HC_KEY key = HC_Create_Segment(name.c_str());
    if (key < 0 || HC_Show_Existence_By_Key(key) == 0) {
        throw std::runtime_error("View3DHoops: cannot create the picture segment '" + name + "'");
    }
    return key;
}

// The camera looks at everything the picture holds; an empty picture keeps the camera it had.
void FitCamera(HC_KEY picture, LumoCore::ACamera& camera) {
    if (const auto bounds = hoops::ShowBounds(picture)) {
        const HC_POINT& lo = bounds->first;
        const HC_POINT& hi = bounds->second;
        camera.FitTo({lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z});
        hoops::NoteChange(); // what the view shows changed beyond the scene itself
    }
}

// The content of an empty picture, to start a scene from nothing.
constexpr const char* emptyMetafile = ";; HMF V1.0 TEXT\n";

} // namespace

View3DHoops::View3DHoops() : m_picture(CreatePicture()) {
    // No destructor runs for a view whose construction fails: its picture goes here.
    try {
        m_adapter = std::make_unique<OrbVizHoops::View3DAdapterHoops>(m_picture);
    } catch (...) {
        HC_Delete_By_Key(m_picture);
        throw;
    }
}

View3DHoops::~View3DHoops() {
    // The adapter closes what its segment manager still has open before the picture goes.
    m_adapter.reset();
    if (HC_Show_Existence_By_Key(m_picture) != 0) {
        HC_Delete_By_Key(m_picture);
    }
}

std::string View3DHoops::GetViewKind() const {
    return "hoops";
}

LumoCore::ACamera* View3DHoops::GetCamera() {
    return &m_camera;
}

OrbVizHoops::View3DAdapterHoops* View3DHoops::GetHoopsAdapter() {
    return m_adapter.get();
}

void View3DHoops::DumpHMF(std::string fileName) {
    hoops::WriteMetafile(m_picture, Latin1ToUtf8(fileName));
}

void View3DHoops::LoadHMF(const std::string& path) {
    hoops::ReadMetafile(m_picture, path);
    m_adapter->RecordScene();
    FitCamera(m_picture, m_camera);
}

void View3DHoops::LoadBuiltinScene() {
    hoops::ReadMetafileText(m_picture, emptyMetafile, "empty scene");
    detail::BuildBuiltinScene(m_picture);
    m_adapter->RecordScene();
    FitCamera(m_picture, m_camera);
}

} // namespace Lumo::HOOPS
