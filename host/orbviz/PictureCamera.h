// The camera a HOOPS view is seen through, in the form the renderer takes.
#pragma once

#include <hoops/Render.h>
#include <lumocore/Camera.h>

namespace OrbVizHoops {

inline hoops::render::Camera PictureCamera(const LumoCore::ACamera& camera) {
    hoops::render::Camera out;
    out.position = {camera.position.x, camera.position.y, camera.position.z};
    out.target = {camera.target.x, camera.target.y, camera.target.z};
    out.up = {camera.up.x, camera.up.y, camera.up.z};
    out.fieldWidth = camera.fieldWidth;
    out.fieldHeight = camera.fieldHeight;
    return out;
}

} // namespace OrbVizHoops
