#pragma once

#include <orbviz/OrbVizExport.h>

#include <string>

namespace OrbVizCore {

class ORBVIZ_API Utils {
public:
    // UTF-8. A text holding a NUL character, or a value that is no Unicode scalar value (a lone
    // surrogate, above U+10FFFF), is refused with std::invalid_argument naming the position.
    static std::string WstringToString(const std::wstring& text);
};

} // namespace OrbVizCore
