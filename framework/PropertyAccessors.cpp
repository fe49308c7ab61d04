/*
 * Both helpers always leave by throwing. Converting an error keeps its text but loses its original
 * type.
 */
#include "framework/PropertyAccessors.h"

namespace Lumo::HOOPS {

void ThrowInvalidAccess(const char* what) {
    throw std::invalid_argument(what);
}

void ThrowConvertedError(const std::exception& error) {
    std::string text = error.what();
    // A text of 2010 characters passes whole; one of 2011 loses its last character.
    if (text.size() > kMaxConvertedErrorLength) {
        text.resize(kMaxConvertedErrorLength);
    }
    throw std::runtime_error(text);
}

} // namespace Lumo::HOOPS
