// The camera a HOOPS view is seen through, in the form the renderer takes.
#pragma once

#include <lumocore/Camera.h>
#include <render/Render.h>

namespace hoops::render {

inline Camera PictureCamera(const LumoCore::ACamera& camera) {
    Camera out;
    out.position = {camera.position.x, camera.position.y, camera.position.z};
    out.target = {camera.target.x, camera.target.y, camera.target.z};
    out.up = {camera.up.x, camera.up.y, camera.up.z};
    out.fieldWidth = camera.fieldWidth;
    out.fieldHeight = camera.fieldHeight;
    return out;
}

} // namespace hoops::render
