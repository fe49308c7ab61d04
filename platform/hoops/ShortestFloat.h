// The shortest decimal text of a float that reads back to the same float, byte for byte as
// std::to_chars(first, last, value) writes it, in fewer steps and with hardly a mispredicted
// branch: metafiles hold millions of them.
#pragma once

namespace hoops::detail {

// The longest text ("-1.1754942e-38"), and the room it is written in: the digits are copied
// in blocks of fixed size, which may write bytes past the text's end.
inline constexpr int kMaxShortestFloat = 15;
inline constexpr int kShortestFloatRoom = 32;

// Writes the text at `out` (with room for kShortestFloatRoom bytes) and returns its end. The digits
// are the fewest that read back to the value, the closest to it of those (an exact tie to the
// even digit); fixed notation is used where it is no longer than scientific, with a whole
// number's exact digits.
char* WriteShortestFloat(char* out, float value);

} // namespace hoops::detail
