// Keeps a segment open for the life of a scope.
#pragma once

#include <hoops/hc.h>

namespace Lumo::HOOPS::detail {

class OpenSegmentGuard {
public:
    explicit OpenSegmentGuard(HC_KEY key) { HC_Open_Segment_By_Key(key); }
    explicit OpenSegmentGuard(const char* name) { HC_Open_Segment(name); }
    ~OpenSegmentGuard() { HC_Close_Segment(); }
    OpenSegmentGuard(const OpenSegmentGuard&) = delete;
    OpenSegmentGuard& operator=(const OpenSegmentGuard&) = delete;
};

} // namespace Lumo::HOOPS::detail
