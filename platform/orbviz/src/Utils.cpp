/*
 * Converts wide strings to UTF-8 and builds the error that carries a refused unit's position.
 */
#include "WideToUtf8.h"

#include <orbviz/Utils.h>

#include <utility>

namespace OrbVizCore {

// The text is null when the refused input was not made of wchar_t.
TextPositionError::TextPositionError(const std::string& routine, const std::string& refusal,
                                     std::size_t position, std::shared_ptr<const std::wstring> text)
    : std::invalid_argument(routine + ": " + refusal), m_position(position),
      m_refusal(std::make_shared<const std::string>(refusal)), m_text(std::move(text)) {}

TextPositionError::~TextPositionError() = default;

// Empty text gives an empty string; a NUL anywhere throws.
std::string Utils::WstringToString(const std::wstring& text) {
    return detail::WideToUtf8(std::wstring_view(text), "WstringToString");
}

} // namespace OrbVizCore
