#pragma once

#include <orbviz/OrbVizExport.h>

#include <cstdint>
#include <vector>

namespace OrbVizCore {

// A path of unsigned 64-bit ids naming an element of a view's scene graph: the keys from below
// the picture segment down to the element.
class ORBVIZ_API RenderId {
public:
    enum OriginEnum { UnknownOrigin = 0, SceneGraphOrigin = 1 };

    RenderId(const std::vector<std::uint64_t>& elements, const OriginEnum& origin);
    RenderId(const RenderId& other);
    RenderId& operator=(const RenderId& other);
    ~RenderId();

    int Length() const;
    // Keeps the first elements; a length below zero or above Length() throws
    // std::out_of_range and changes nothing.
    void SetLength(const int& length);
    // Throws std::out_of_range for a position outside 0..Length()-1; never reads outside.
    const std::uint64_t& operator[](int position) const;
    OriginEnum GetOrigin() const;
    const std::vector<std::uint64_t>& GetElements() const;

private:
    std::vector<std::uint64_t> m_elements;
    OriginEnum m_origin;
};

} // namespace OrbVizCore
