// The matrices of a picture: column-major 4x4, as GL takes them.
#pragma once

#include <render/Render.h>

#include <array>

namespace hoops::render::detail {

using Matrix = std::array<float, 16>;

struct View {
    Matrix viewProjection;
    std::array<float, 3> towardsLight; // the key light, in scene coordinates
    std::array<float, 3> towardsFill;  // the dimmer fill light
    std::array<float, 3> eye;
    std::array<float, 3> sightDirection; // unit, from the eye towards the target
};

// The near plane lies at this fraction of the nearest distance the depth range covers.
inline constexpr double kNearMargin = 0.95;

// The camera's view and a perspective whose near and far planes enclose every point the
// depth range covers (nearest and farthest distance along the line of sight).
View MakeView(const Camera& camera, int width, int height, double nearest, double farthest);

// The distances of points in front of the camera, along its line of sight (made once for the
// many points of a picture).
class Sight {
public:
    explicit Sight(const Camera& camera);
    double DepthOf(const float point[3]) const;

private:
    std::array<double, 3> m_origin;
    std::array<double, 3> m_direction; // unit
};

// The projection along a direction towards the light onto the plane a·x + b·y + c·z + d = 0.
Matrix ShadowProjection(const std::array<float, 4>& plane, const std::array<float, 3>& light);

Matrix Multiply(const Matrix& a, const Matrix& b);

// MakeView for a picture framed as the options say (DrawList.h's Framing, given here as its
// scale and range): the field fits the screen range, and the view is scaled and moved into it.
View MakeFramedView(const Camera& camera, int width, int height, double nearest, double farthest,
                    const std::array<float, 2>& scale, const std::array<float, 4>& range);

// The mirror image in the plane a·x + b·y + c·z + d = 0, (a, b, c) of length 1.
Matrix Mirror(const std::array<float, 4>& plane);

// A parallel view along the light (a direction towards it) of the sphere round centre, its
// depth from 0 to 1 across the sphere: what the shadow map is drawn with.
Matrix LightViewProjection(const std::array<float, 3>& towardsLight,
                           const std::array<float, 3>& centre, float radius);

} // namespace hoops::render::detail
