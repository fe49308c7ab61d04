#pragma once

#include <orbviz/OrbVizExport.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace OrbVizCore {

// A text refused by a conversion, with where it was refused: callers that gave several texts
// can tell which one it was without reading the message. what() is "<routine>: <Refusal()>".
class ORBVIZ_API TextPositionError : public std::invalid_argument {
public:
    // text: the refused text, when the conversion had it as a std::wstring.
    TextPositionError(const std::string& routine, const std::string& refusal, std::size_t position,
                      std::shared_ptr<const std::wstring> text = nullptr);
    ~TextPositionError() override;
    TextPositionError(const TextPositionError&) = default;
    TextPositionError& operator=(const TextPositionError&) = default;

    // The unit of the text that was refused, counted from 0.
    std::size_t Position() const noexcept { return m_position; }
    // "position N of the text holds ...", without the routine's name.
    const std::string& Refusal() const noexcept { return *m_refusal; }
    // The refused text, or null.
    const std::wstring* Text() const noexcept { return m_text.get(); }

private:
    std::size_t m_position;
    std::shared_ptr<const std::string> m_refusal; // shared: copying an exception cannot throw
    std::shared_ptr<const std::wstring> m_text;
};

class ORBVIZ_API Utils {
public:
    // UTF-8. A text holding a NUL character, or a value that is no Unicode scalar value (a lone
    // surrogate, above U+10FFFF), is refused with a TextPositionError naming the position and
    // holding the text.
    static std::string WstringToString(const std::wstring& text);
};

} // namespace OrbVizCore
