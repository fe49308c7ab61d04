// The keys by which a module finds command names (OrbStrongModule.cpp, CommandKeeper.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace orbcommands_detail {

// The length of a name and eight bytes standing for its first eight, compared before the name
// itself. A name of up to eight bytes is told apart by its key alone: a shorter one is packed
// from overlapping loads, without a call to copy a few bytes.
inline std::pair<std::size_t, std::uint64_t> NameKey(const std::string& name) {
    const std::size_t size = name.size();
    const char* data = name.data();
    std::uint64_t head = 0;
    if (size >= sizeof head) {
        std::memcpy(&head, data, sizeof head); // one load, the common case
    } else if (size >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0; // overlaps first unless the name has eight bytes
        std::memcpy(&first, data, sizeof first);
        std::memcpy(&last, data + size - sizeof last, sizeof last);
        head = first | (std::uint64_t{last} << 32);
    } else if (size > 0) {
        const auto byte = [data](std::size_t i) {
            return std::uint64_t{static_cast<unsigned char>(data[i])};
        };
        head = byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
    }
    return {size, head};
}

// Two names whose keys are equal: a name of up to 16 bytes is compared by its last eight,
// longer ones by memcmp.
inline bool SameName(const std::string& known, const std::string& name) {
    const std::size_t size = name.size();
    if (size <= 8) {
        return true;
    }
    if (size <= 16) {
        std::uint64_t knownTail = 0;
        std::uint64_t nameTail = 0;
        std::memcpy(&knownTail, known.data() + size - 8, sizeof knownTail);
        std::memcpy(&nameTail, name.data() + size - 8, sizeof nameTail);
        return knownTail == nameTail;
    }
    return std::memcmp(known.data() + 8, name.data() + 8, size - 8) == 0;
}

} // namespace orbcommands_detail
