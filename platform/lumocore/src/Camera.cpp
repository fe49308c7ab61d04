#include <lumocore/Camera.h>

#include <cmath>

namespace LumoCore {

ACamera::ACamera() = default;
ACamera::~ACamera() = default;

void ACamera::FitTo(const Vector& min, const Vector& max) {
    const Vector centre{(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    const double dx = max.x - min.x;
    const double dy = max.y - min.y;
    const double dz = max.z - min.z;
    double radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    if (!(radius > 0)) {
        radius = 0.5;
    }
    // The sphere round the box, seen from three radii away, fills a field of 2.4 radii with a
    // margin for a shadow round the model.
    constexpr Vector kDirection{1, -1.6, 1.1};
    const double length = std::sqrt(kDirection.x * kDirection.x + kDirection.y * kDirection.y +
                                    kDirection.z * kDirection.z);
    const double distance = 3 * radius / length;
    target = centre;
    position = {centre.x + kDirection.x * distance, centre.y + kDirection.y * distance,
                centre.z + kDirection.z * distance};
    up = {0, 0, 1};
    fieldWidth = 2.4 * radius;
    fieldHeight = 2.4 * radius;
}

ICameraProvider::~ICameraProvider() = default;

} // namespace LumoCore
