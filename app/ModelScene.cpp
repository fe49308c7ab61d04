/*
 * Puts model files into the view's picture, either after a starting scene (LoadModelScene) or
 * beside what is there (ImportModel). Both read the file completely before they touch the picture,
 * so a read that throws leaves the scene as it was. Then they insert the model and call
 * SceneChanged.
 */
#include "ModelScene.h"

#include "MetafileProgress.h"

#include <hoops/HoopsSystem.h>

#include <utility>

namespace LumoScript {

namespace {

// What a model scene starts from: the picture's driver options as the built-in scene has them,
// and an empty segment "1" for the model.
constexpr const char* kModelScene = ";; HMF V1.0 TEXT\n"
                                    "(Driver_Options \"double-buffering, no border, "
                                    "anti-alias = 4\")\n"
                                    "(Segment \"1\")\n";

// Must run after the insertion, since it records and measures what the picture holds then. Without
// bounds the camera stays where it is.
void SceneChanged(Lumo::HOOPS::View3DHoops& view) {
    view.GetHoopsAdapter()->RecordScene();
    if (const auto bounds = hoops::ShowBounds(view.GetPictureKey())) {
        const HC_POINT& lo = bounds->first;
        const HC_POINT& hi = bounds->second;
        view.GetCamera()->FitTo({lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z});
    }
}

} // namespace

// Both segments are closed again before returning, so the caller's open segment is unchanged.
HC_KEY ModelSegment(HC_KEY picture) {
    HC_Open_Segment_By_Key(picture);
    const HC_KEY key = HC_Open_Segment("1");
    HC_Close_Segment();
    HC_Close_Segment();
    return key;
}

bool IsModelScene(const std::string& path) {
    return modelio::IsModelPath(path);
}

void LoadModelScene(Lumo::HOOPS::View3DHoops& view, const std::string& path) {
    modelio::ReadOptions options;
    options.progress = BenchProgressHook();
    modelio::Model model = modelio::ReadModel(path, options);
    const HC_KEY picture = view.GetPictureKey();
    hoops::ReadMetafileText(picture, kModelScene, "the model scene");
    modelio::InsertModel(std::move(model), ModelSegment(picture));
    SceneChanged(view);
}

HC_KEY ImportModel(Lumo::HOOPS::View3DHoops& view, const std::string& path,
                   std::optional<HC_KEY> into, const modelio::ReadOptions& options) {
    modelio::Model model = modelio::ReadModel(path, options);
    // Asked for only after the read, so that a failed import does not leave an empty segment "1"
    // behind.
    const HC_KEY owner = into ? *into : ModelSegment(view.GetPictureKey());
    const HC_KEY key = modelio::InsertModel(std::move(model), owner);
    SceneChanged(view);
    return key;
}

} // namespace LumoScript
