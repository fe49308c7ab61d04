// How much of a text from outside (a file name a script gave, say) a message shows: a name of
// megabytes would otherwise make a message of megabytes. Texts are UTF-8; the cut falls
// between characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textforms {

// The most characters of one text a message shows.
inline constexpr std::size_t kShownTextLength = 200;

// `text` whole when it has at most kShownTextLength characters, otherwise its first
// kShownTextLength characters, then "... (<n> characters in all)".
inline std::string ShownText(std::string_view text) {
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xc0) == 0x80) {
            continue; // a continuation byte belongs to the character before it
        }
        if (characters == kShownTextLength) {
            cut = i;
        }
        ++characters;
    }
    if (characters <= kShownTextLength) {
        return std::string(text);
    }
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(characters) +
           " characters in all)";
}

} // namespace textforms
