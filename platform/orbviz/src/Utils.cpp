/*
 * Passes wide text on to the shared converter as a view, without copying it first, along with the
 * name of the calling function.
 */
#include "WideToUtf8.h"

#include <orbviz/Utils.h>

namespace OrbVizCore {

std::string Utils::WstringToString(const std::wstring& text) {
    return detail::WideToUtf8(std::wstring_view(text), "WstringToString");
}

} // namespace OrbVizCore
