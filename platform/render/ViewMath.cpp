#include "ViewMath.h"

#include "Vec3.h"

#include <algorithm>
#include <cmath>

namespace hoops::render::detail {

namespace {

using Vec = Vec3<double>;

// The camera's axes in world space.
struct CameraAxes {
    Vec right, up, back; // back points from the target towards the camera
};

CameraAxes axesOf(const Camera& camera) {
    CameraAxes f;
    f.back = unit(minus(camera.position, camera.target));
    f.right = unit(cross(camera.up, f.back));
    f.up = cross(f.back, f.right);
    return f;
}

} // namespace

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            float sum = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            out[column * 4 + row] = sum;
        }
    }
    return out;
}

Sight::Sight(const Camera& camera)
    : m_origin(camera.position), m_direction(unit(minus(camera.target, camera.position))) {}

double Sight::DepthOf(const float point[3]) const {
    const Vec p{point[0], point[1], point[2]};
    return dot(minus(p, m_origin), m_direction);
}

View MakeView(const Camera& camera, int width, int height, double nearest, double farthest) {
    const CameraAxes f = axesOf(camera);
    const Vec& eye = camera.position;
    const Matrix view = {
        static_cast<float>(f.right[0]),         static_cast<float>(f.up[0]),
        static_cast<float>(f.back[0]),          0,
        static_cast<float>(f.right[1]),         static_cast<float>(f.up[1]),
        static_cast<float>(f.back[1]),          0,
        static_cast<float>(f.right[2]),         static_cast<float>(f.up[2]),
        static_cast<float>(f.back[2]),          0,
        static_cast<float>(-dot(f.right, eye)), static_cast<float>(-dot(f.up, eye)),
        static_cast<float>(-dot(f.back, eye)),  1};

    // The field fits in the image; the longer side of the image shows more.
    const double distance = std::sqrt(
        dot(minus(camera.position, camera.target), minus(camera.position, camera.target)));
    const double aspect = static_cast<double>(width) / height;
    double halfWidth = camera.fieldWidth / 2;
    double halfHeight = camera.fieldHeight / 2;
    if (halfWidth / halfHeight > aspect) {
        halfHeight = halfWidth / aspect;
    } else {
        halfWidth = halfHeight * aspect;
    }
    const double farPlane = std::max(farthest * 1.05, distance * 1e-3);
    const double nearPlane = std::clamp(nearest * kNearMargin, farPlane * 1e-4, farPlane * 0.999);
    const double sx = distance / halfWidth;
    const double sy = distance / halfHeight;
    const double a = -(farPlane + nearPlane) / (farPlane - nearPlane);
    const double b = -2 * farPlane * nearPlane / (farPlane - nearPlane);
    const Matrix projection = {static_cast<float>(sx),
                               0,
                               0,
                               0,
                               0,
                               static_cast<float>(sy),
                               0,
                               0,
                               0,
                               0,
                               static_cast<float>(a),
                               -1,
                               0,
                               0,
                               static_cast<float>(b),
                               0};

    // The light comes from over the viewer's left shoulder.
    const Vec light = unit(Vec{f.back[0] + 0.5 * f.up[0] - 0.35 * f.right[0],
                               f.back[1] + 0.5 * f.up[1] - 0.35 * f.right[1],
                               f.back[2] + 0.5 * f.up[2] - 0.35 * f.right[2]});
    return View{
        Multiply(projection, view),
        {static_cast<float>(light[0]), static_cast<float>(light[1]), static_cast<float>(light[2])},
        {static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])}};
}

Matrix ShadowProjection(const std::array<float, 4>& plane, const std::array<float, 3>& light) {
    // X' = (P·L) X - L (P·X), with L a direction (w = 0).
    const float l[4] = {light[0], light[1], light[2], 0};
    const float d = plane[0] * l[0] + plane[1] * l[1] + plane[2] * l[2];
    // Projected points get w = P·L: keep it positive, or clipping would throw them all away.
    const float sign = d < 0 ? -1.0f : 1.0f;
    Matrix m{};
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            m[column * 4 + row] = sign * ((row == column ? d : 0) - l[row] * plane[column]);
        }
    }
    return m;
}

} // namespace hoops::render::detail
