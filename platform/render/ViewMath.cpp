/*
 * Computes the matrices and directions for cameras, mirror images and shadows. Matrices are stored
 * by column, element column * 4 + row, and act on column vectors, so Multiply(a, b) applies b
 * first. Camera geometry is worked out in double and then narrowed to float. MakeView builds the
 * whole view, and MakeFramedView calls it for a part of the image and moves the result into place;
 * the mirror and shadow matrices need no camera.
 */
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

// Up is derived again from the other two axes, so camera.up need be neither of length 1 nor square
// to the line of sight. It must not lie along that line: the cross product would be zero, unit
// leaves zero as it is, and the view would collapse.
CameraAxes axesOf(const Camera& camera) {
    CameraAxes f;
    f.back = unit(minus(camera.position, camera.target));
    f.right = unit(cross(camera.up, f.back));
    f.up = cross(f.back, f.right);
    return f;
}

std::array<float, 3> toFloat(const Vec& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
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

// Measures along the line of sight, not straight to the point: from the origin looking down -z,
// (3, 0, -4) has depth 4, not 5. Points behind the camera come out negative.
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
    // One half is widened, never narrowed, so the whole field stays visible: a 1 by 1 field in an
    // 800 by 400 image (aspect 2) becomes 2 wide and 1 high.
    if (halfWidth / halfHeight > aspect) {
        halfHeight = halfWidth / aspect;
    } else {
        halfWidth = halfHeight * aspect;
    }
    // The far plane gets 5% of room, and stays in front of the camera even when farthest is zero
    // or negative.
    const double farPlane = std::max(farthest * 1.05, distance * 1e-3);
    // The near plane must be positive and short of the far one, or the divisions below fail. With
    // nearest 0 and farthest 100, far is 105 and near is 0.0105.
    const double nearPlane = std::clamp(nearest * kNearMargin, farPlane * 1e-4, farPlane * 0.999);
    // A point at the target's distance and halfWidth to the side lands exactly on the image's
    // edge, x / w = 1.
    const double sx = distance / halfWidth;
    const double sy = distance / halfHeight;
    // These send the near plane to depth -1 and the far plane to 1. With near 1 and far 3, a is -2
    // and b is -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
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

    // The key light comes from over the viewer's left shoulder, the fill from the right and a
    // little below, so that faces the key leaves dark still show their shape.
    const auto towards = [&](double back, double up, double right) {
        // Built on the camera's axes, so the lights turn with the viewer; a negative right means
        // left.
        return toFloat(unit(Vec{back * f.back[0] + up * f.up[0] + right * f.right[0],
                                back * f.back[1] + up * f.up[1] + right * f.right[1],
                                back * f.back[2] + up * f.up[2] + right * f.right[2]}));
    };
    return View{Multiply(projection, view), towards(1, 0.5, -0.35), towards(1, -0.2, 0.6),
                toFloat(eye), toFloat(Vec{-f.back[0], -f.back[1], -f.back[2]})};
}

// The range holds left, right, bottom and top in clip units, -1 to 1 being the full image. The
// camera's field is fitted to the pixels of that part: for left -1 and right 0 in an image 800
// wide, across is 0.5 and the view is made 400 wide. With scale 1, x from -1..1 then lands in
// -1..0. The sizes are at least 1, since MakeView divides by the height.
View MakeFramedView(const Camera& camera, int width, int height, double nearest, double farthest,
                    const std::array<float, 2>& scale, const std::array<float, 4>& range) {
    const float across = (range[1] - range[0]) / 2;
    const float down = (range[3] - range[2]) / 2;
    const int rangeWidth =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * across)));
    const int rangeHeight =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * down)));
    View view = MakeView(camera, rangeWidth, rangeHeight, nearest, farthest);
    // In clip space x' = sx (r - l) / 2 x + (r + l) / 2 w, y' alike; z and w stay.
    Matrix framing{};
    framing[0] = scale[0] * across;
    framing[5] = scale[1] * down;
    framing[10] = 1;
    framing[12] = (range[1] + range[0]) / 2;
    framing[13] = (range[3] + range[2]) / 2;
    framing[15] = 1;
    view.viewProjection = Multiply(framing, view.viewProjection);
    return view;
}

// The plane's normal must have length 1. For the plane z = 1, given as (0, 0, 1, -1), z becomes 2
// - z, so 3 goes to -1. A reflection also reverses the winding of triangles.
Matrix Mirror(const std::array<float, 4>& plane) {
    // X' = X - 2 n (n·X + d).
    Matrix m{};
    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t row = 0; row < 3; ++row) {
            m[column * 4 + row] = (row == column ? 1.0f : 0.0f) - 2 * plane[row] * plane[column];
        }
    }
    for (std::size_t row = 0; row < 3; ++row) {
        m[12 + row] = -2 * plane[row] * plane[3];
    }
    m[15] = 1;
    return m;
}

Matrix LightViewProjection(const std::array<float, 3>& towardsLight,
                           const std::array<float, 3>& centre, float radius) {
    const Vec back = unit(Vec{towardsLight[0], towardsLight[1], towardsLight[2]});
    // Any up that is not along the light.
    const Vec up0 = std::fabs(back[2]) < 0.9 ? Vec{0, 0, 1} : Vec{0, 1, 0};
    // The 0.9 limit keeps up0 well away from the light's direction, so this cross product cannot
    // come near zero.
    const Vec right = unit(cross(up0, back));
    const Vec up = cross(back, right);
    const Vec c{centre[0], centre[1], centre[2]};
    // Keeps 1 / r finite for a model that is a single point.
    const double r = std::max(static_cast<double>(radius), 1e-6);
    // x and y scaled to -1..1 across the sphere, depth from the sphere's side nearest the light.
    const auto rowOf = [&](const Vec& axis, double scale, double offset) {
        // The last element brings the sphere's centre to 0. Along back the scale is negative: the
        // side nearest the light gets depth -1, the far side 1.
        return std::array<double, 4>{axis[0] * scale, axis[1] * scale, axis[2] * scale,
                                     -dot(axis, c) * scale + offset};
    };
    const std::array<double, 4> rows[4] = {
        rowOf(right, 1 / r, 0), rowOf(up, 1 / r, 0), rowOf(back, -1 / r, 0), {0, 0, 0, 1}};
    Matrix m{};
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            m[column * 4 + row] = static_cast<float>(rows[row][column]);
        }
    }
    return m;
}

// Slides each point along the light onto the plane. With the plane z = 0 and the light (1, 0, 1),
// d is 1 and the point (0, 0, 2) goes to (-2, 0, 0). The light need not have length 1, as w
// carries the factor d, but it must not run along the plane: d would be 0 and no finite point
// would result.
Matrix ShadowProjection(const std::array<float, 4>& plane, const std::array<float, 3>& light) {
    // X' = (P·L) X - L (P·X), with L a direction (w = 0).
    const float l[4] = {light[0], light[1], light[2], 0};
    const float d = plane[0] * l[0] + plane[1] * l[1] + plane[2] * l[2];
    // Projected points get w = P·L: keep it positive, or clipping would throw them all away.
    const float sign = d < 0 ? -1.0f : 1.0f;
    Matrix m{};
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            // Changing the sign of the whole matrix leaves each projected point where it was,
            // since x, y and z are divided by w.
            m[column * 4 + row] = sign * ((row == column ? d : 0) - l[row] * plane[column]);
        }
    }
    return m;
}

} // namespace hoops::render::detail
