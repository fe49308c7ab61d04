// Model files in the HOOPS view: loading one as the scene, adding one to it, writing it out.
#pragma once

#include <modelio/ModelFiles.h>
#include <orbviz/View3DHoops.h>

#include <string>

namespace LumoScript {

// Segment "1" below the picture segment, where the scene's model stands; made when missing.
HC_KEY ModelSegment(HC_KEY picture);

// True when the path names a model file (by its extension) rather than a metafile.
bool IsModelScene(const std::string& path);

// Replaces the view's scene by the model, in segment "1" below the picture segment as the
// built-in scene stands, and fits the camera to it. A file that cannot be read changes nothing.
void LoadModelScene(Lumo::HOOPS::View3DHoops& view, const std::string& path);

// Adds the model as a new segment below `into` (segment "1" of the picture, made when missing,
// when none is given), fits the camera to the picture and returns the new segment's key.
HC_KEY ImportModel(Lumo::HOOPS::View3DHoops& view, const std::string& path,
                   std::optional<HC_KEY> into, const modelio::ReadOptions& options);

} // namespace LumoScript
