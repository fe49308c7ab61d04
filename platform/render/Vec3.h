// The renderer's 3-vectors: float for what it draws, double for cameras.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace hoops::render::detail {

template <class T> using Vec3 = std::array<T, 3>;

template <class T> Vec3<T> add(const Vec3<T>& a, const Vec3<T>& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
template <class T> Vec3<T> minus(const Vec3<T>& a, const Vec3<T>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
template <class T> Vec3<T> scaled(const Vec3<T>& v, T factor) {
    return {v[0] * factor, v[1] * factor, v[2] * factor};
}
template <class T> T dot(const Vec3<T>& a, const Vec3<T>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
template <class T> Vec3<T> cross(const Vec3<T>& a, const Vec3<T>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The vector scaled to length 1, also where its squared length would underflow or overflow
// (a camera's up of (0, 0, 1e-200)); zero, and a vector that is not finite, stay as they are.
template <class T> Vec3<T> unit(const Vec3<T>& v) {
    const T squared = dot(v, v);
    if (squared >= std::numeric_limits<T>::min() && squared <= std::numeric_limits<T>::max()) {
        const T length = std::sqrt(squared);
        return {v[0] / length, v[1] / length, v[2] / length};
    }
    const T largest = std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
    if (!(largest > 0) || !std::isfinite(largest)) {
        return v;
    }
    const Vec3<T> reduced{v[0] / largest, v[1] / largest, v[2] / largest};
    const T reducedLength = std::sqrt(dot(reduced, reduced));
    return {reduced[0] / reducedLength, reduced[1] / reducedLength, reduced[2] / reducedLength};
}

// The length, also where the squared length would underflow or overflow.
template <class T> T length(const Vec3<T>& v) {
    return std::hypot(v[0], v[1], v[2]);
}

} // namespace hoops::render::detail
