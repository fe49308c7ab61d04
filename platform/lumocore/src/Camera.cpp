#include <lumocore/Camera.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace LumoCore {

namespace {

using Vector = ACamera::Vector;

Vector plus(const Vector& a, const Vector& b, double scale = 1) {
    return {a.x + b.x * scale, a.y + b.y * scale, a.z + b.z * scale};
}
Vector minus(const Vector& a, const Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector unit(const Vector& v) {
    const double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// The share of the field the model's projected bounds fill.
constexpr double kFill = 0.85;

// The box's corners as the camera sees them, scaled to the target's distance: the smallest
// and largest across (right) and up.
struct Extent {
    double left, right, bottom, top;
};

Extent projectedExtent(const ACamera& camera, const Vector& min, const Vector& max) {
    const Vector sight = minus(camera.target, camera.position);
    const double distance = std::sqrt(dot(sight, sight));
    const Vector forward = unit(sight);
    const Vector right = unit(cross(forward, camera.up));
    const Vector up = cross(right, forward);
    Extent e{1e300, -1e300, 1e300, -1e300};
    for (int i = 0; i < 8; ++i) {
        const Vector corner{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                            (i & 4) ? max.z : min.z};
        const Vector d = minus(corner, camera.position);
        const double depth = std::max(dot(d, forward), distance * 1e-3);
        const double x = dot(d, right) * distance / depth;
        const double y = dot(d, up) * distance / depth;
        e = {std::min(e.left, x), std::max(e.right, x), std::min(e.bottom, y), std::max(e.top, y)};
    }
    return e;
}

} // namespace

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
    // Seen from three radii away along the oblique direction, then moved across the line of
    // sight until the box's projected bounds are centred, with a field they fill to kFill.
    constexpr Vector kDirection{1, -1.6, 1.1};
    const double distance = 3 * radius / std::sqrt(dot(kDirection, kDirection));
    target = centre;
    position = plus(centre, kDirection, distance);
    up = {0, 0, 1};
    const Vector right = unit(cross(minus(target, position), up));
    const Vector upInPicture = cross(right, unit(minus(target, position)));
    // Perspective moves the projection a little as the camera moves: a few steps settle it.
    for (int step = 0; step < 4; ++step) {
        const Extent e = projectedExtent(*this, min, max);
        const Vector shift =
            plus(Vector{right.x * (e.left + e.right) / 2, right.y * (e.left + e.right) / 2,
                        right.z * (e.left + e.right) / 2},
                 upInPicture, (e.bottom + e.top) / 2);
        target = plus(target, shift);
        position = plus(position, shift);
    }
    const Extent e = projectedExtent(*this, min, max);
    const double side = std::max(e.right - e.left, e.top - e.bottom);
    fieldWidth = fieldHeight = side > 0 ? side / kFill : 1;
}

ICameraProvider::~ICameraProvider() = default;

} // namespace LumoCore
