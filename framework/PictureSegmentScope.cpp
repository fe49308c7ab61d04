#include "framework/PictureSegmentScope.h"

namespace Lumo::HOOPS {

void PictureSegmentScope::CloseAfterFailure() noexcept {
    // Only on the way out of a failed run: the run's own exception is the one that matters, so
    // a failure of the close itself is not allowed to replace it.
    try {
        HC_Close_Segment();
    } catch (...) {
    }
}

} // namespace Lumo::HOOPS
