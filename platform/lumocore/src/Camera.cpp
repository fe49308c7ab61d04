#include <lumocore/Camera.h>

namespace LumoCore {

ACamera::ACamera() = default;
ACamera::~ACamera() = default;

ICameraProvider::~ICameraProvider() = default;

} // namespace LumoCore
