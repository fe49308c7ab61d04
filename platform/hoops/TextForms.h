// How texts and numbers are written in the trace, in messages and in metafiles.
#pragma once

#include <string>
#include <string_view>

namespace hoops::detail {

// A double-quoted literal by the shared rule of textforms/QuotedText.h: bytes 0x20 to 0x7E as
// themselves except '"' and '\' (escaped with a backslash), every other byte as \xHH.
std::string Literal(std::string_view text);
// Literal of at most `limit` bytes of the text, marking a cut with "..." after the quote.
std::string ShortLiteral(std::string_view text, std::size_t limit = 120);

// Option words and names compare without regard to ASCII case; other bytes stay as they are.
char LowerAscii(char c);
std::string LowerAscii(std::string_view text);

// The shortest decimal forms that read back to the same value.
std::string ShortestNumber(double value);
std::string ShortestNumber(float value);

} // namespace hoops::detail
