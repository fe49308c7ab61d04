// The buffer a graphics-system Show call writes its answer into. The calls take no length;
// the system never writes more than HC_MAX_ANSWER bytes and the terminating zero.
#pragma once

#include <hoops/hc.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace Lumo::HOOPS {

class HoopsAnswerBuffer {
public:
    static constexpr std::size_t kSize = 3000;
    static_assert(kSize >= HC_MAX_ANSWER + 1, "an answer and its zero must fit");

    char* data() { return m_bytes; }
    // The answer up to its zero (or the whole buffer, should a call ever leave none).
    std::string text() const { return std::string(m_bytes, ::strnlen(m_bytes, kSize)); }

private:
    char m_bytes[kSize] = {};
};

} // namespace Lumo::HOOPS
