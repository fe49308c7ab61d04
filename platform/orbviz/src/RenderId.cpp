/*
 * Holds a list of 64-bit elements together with their origin. Lengths and positions are ints, so
 * the constructor refuses lists too long for one, and the casts in the other methods rely on that.
 * Arguments out of range throw and leave the id unchanged.
 */
#include <orbviz/RenderId.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace OrbVizCore {

namespace {

// Zero is handled apart because size - 1 would wrap round to a huge number. Three elements give
// "0..2".
std::string Range(std::size_t size) {
    return size == 0 ? std::string("an empty id") : "0.." + std::to_string(size - 1);
}

} // namespace

RenderId::RenderId(const std::vector<std::uint64_t>& elements, const OriginEnum& origin)
    : m_elements(elements), m_origin(origin) {
    // Length() answers an int.
    if (m_elements.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("RenderId: " + std::to_string(m_elements.size()) +
                                " elements are more than a render id can hold");
    }
}

RenderId::RenderId(const RenderId& other) = default;
RenderId& RenderId::operator=(const RenderId& other) = default;
RenderId::~RenderId() = default;

int RenderId::Length() const {
    return static_cast<int>(m_elements.size());
}

// Can only shorten: an id of 3 elements accepts 0 to 3, keeps the first ones and drops the rest.
// Growing would add elements of value 0 that nobody supplied.
void RenderId::SetLength(const int& length) {
    if (length < 0 || length > Length()) {
        throw std::out_of_range("RenderId::SetLength: length " + std::to_string(length) +
                                " is outside 0.." + std::to_string(Length()));
    }
    m_elements.resize(static_cast<std::size_t>(length));
}

const std::uint64_t& RenderId::operator[](int position) const {
    // The negative case must be caught before the cast, which would turn -1 into a huge index.
    if (position < 0 || position >= Length()) {
        throw std::out_of_range("RenderId: position " + std::to_string(position) + " is outside " +
                                Range(m_elements.size()));
    }
    return m_elements[static_cast<std::size_t>(position)];
}

RenderId::OriginEnum RenderId::GetOrigin() const {
    return m_origin;
}

const std::vector<std::uint64_t>& RenderId::GetElements() const {
    return m_elements;
}

} // namespace OrbVizCore
