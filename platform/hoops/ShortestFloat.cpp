// Shortest round-trip digits of a float by the Schubfach method: the float's rounding interval
// is scaled by a power of ten chosen so that it is between 1 and 10 units wide; then at most
// one multiple of ten lies in it (the shortest candidate, when there is one), and otherwise
// the closer of the two whole numbers around the scaled value is the answer. The scaling
// multiplies by a 63-bit over-estimate of the power of ten and rounds to odd, which keeps the
// comparisons with the interval's ends exact for every float (checked over all of them).
#include "ShortestFloat.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace hoops::detail {

namespace {

__extension__ typedef unsigned __int128 Wide; // the product of two 64-bit numbers

constexpr int kMantissaBits = 23;
constexpr int kMinQ = -149; // the binary exponent of the denormals (value = c * 2^q)
constexpr int kMaxQ = 104;  // of the largest floats
constexpr int kMinK = -45;  // the decimal exponents the scaling takes (scaled by 10^-k)
constexpr int kMaxK = 31;

// An unsigned number of up to 256 bits, for working out the tables when compiling.
struct Big {
    std::array<std::uint32_t, 8> limbs{}; // the least significant first
};

constexpr Big BigOf(std::uint64_t value) {
    Big big;
    big.limbs[0] = static_cast<std::uint32_t>(value);
    big.limbs[1] = static_cast<std::uint32_t>(value >> 32);
    return big;
}

constexpr Big Times(Big big, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : big.limbs) {
        const std::uint64_t product = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    return big;
}

constexpr Big DividedByTen(Big big) {
    std::uint64_t remainder = 0;
    for (std::size_t i = big.limbs.size(); i-- > 0;) {
        const std::uint64_t part = (remainder << 32) | big.limbs[i];
        big.limbs[i] = static_cast<std::uint32_t>(part / 10);
        remainder = part % 10;
    }
    return big;
}

constexpr std::uint32_t LimbAt(const Big& big, int index) {
    return index >= 0 && index < static_cast<int>(big.limbs.size())
               ? big.limbs[static_cast<std::size_t>(index)]
               : 0;
}

// Shifted left by `bits`, or right (rounding down) when it is negative.
constexpr Big Shifted(const Big& big, int bits) {
    Big out;
    // Limb i takes the 32 bits from bit 32 * i - bits on: parts of two limbs.
    const int limbs = bits >= 0 ? bits / 32 : -((31 - bits) / 32);
    const int offset = bits - 32 * limbs; // 0 to 31
    for (int i = 0; i < static_cast<int>(out.limbs.size()); ++i) {
        const std::uint32_t low = LimbAt(big, i - limbs);
        const std::uint32_t below = LimbAt(big, i - limbs - 1);
        out.limbs[static_cast<std::size_t>(i)] =
            offset == 0 ? low : (low << offset) | (below >> (32 - offset));
    }
    return out;
}

constexpr int BitLength(const Big& big) {
    for (std::size_t i = big.limbs.size(); i-- > 0;) {
        if (big.limbs[i] != 0) {
            return static_cast<int>(32 * i + std::bit_width(big.limbs[i]));
        }
    }
    return 0;
}

constexpr bool Less(const Big& a, const Big& b) {
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) {
            return a.limbs[i] < b.limbs[i];
        }
    }
    return false;
}

constexpr std::uint64_t Low64(const Big& big) {
    return (std::uint64_t{big.limbs[1]} << 32) | big.limbs[0];
}

constexpr Big PowerOfTen(int n) {
    Big big = BigOf(1);
    for (int i = 0; i < n; ++i) {
        big = Times(big, 10);
    }
    return big;
}

using ExponentTable = std::array<std::int8_t, kMaxQ - kMinQ + 1>;

// floor(log10(3 * 2^(q-2))) for every q when `threeQuarters`, else floor(log10(2^q)), each
// step from the one before.
constexpr ExponentTable FloorLog10Table(bool threeQuarters) {
    ExponentTable table{};
    const std::uint64_t factor = threeQuarters ? 3 : 4;
    // From q = 2 up: x = factor * 2^(q-2) is a whole number with floor(log10(x)) = d, where
    // x < bound = 10^(d+1).
    Big x = BigOf(factor);
    Big bound = BigOf(10);
    int d = 0;
    for (int q = 2; q <= kMaxQ; ++q, x = Times(x, 2)) {
        while (!Less(x, bound)) {
            bound = Times(bound, 10);
            ++d;
        }
        table[static_cast<std::size_t>(q - kMinQ)] = static_cast<std::int8_t>(d);
    }
    // From q = 1 down: factor / p with p = 2^(2-q) lies in [10^-j, 10^(1-j)) for the least j
    // with factor * 10^j >= p (no power of ten is a power of two times 3 or 4).
    Big p = BigOf(2);
    Big scaled = BigOf(factor);
    int j = 0;
    for (int q = 1; q >= kMinQ; --q, p = Times(p, 2)) {
        while (Less(scaled, p)) {
            scaled = Times(scaled, 10);
            ++j;
        }
        table[static_cast<std::size_t>(q - kMinQ)] = static_cast<std::int8_t>(-j);
    }
    return table;
}

// 10^-k as g * 2^(f - 62), g in [2^62, 2^63] rounded up (so never below the power).
struct Power {
    std::uint64_t g;
    int f; // floor(log2(10^-k))
};

constexpr Power PowerFor(int k) {
    const int n = -k;
    if (n >= 0) {
        const Big power = PowerOfTen(n);
        const int f = BitLength(power) - 1;
        return {Low64(Shifted(power, 62 - f)) + 1, f};
    }
    // 10^n for n < 0 lies in [2^-b, 2^(1-b)) where b is the bit length of 10^-n.
    const int f = -BitLength(PowerOfTen(-n));
    Big quotient = Shifted(BigOf(1), 62 - f);
    for (int i = 0; i < -n; ++i) {
        quotient = DividedByTen(quotient);
    }
    return {Low64(quotient) + 1, f};
}

using PowerTable = std::array<Power, kMaxK - kMinK + 1>;

constexpr PowerTable MakePowers() {
    PowerTable powers{};
    for (int k = kMinK; k <= kMaxK; ++k) {
        powers[static_cast<std::size_t>(k - kMinK)] = PowerFor(k);
    }
    return powers;
}

// Worked out when compiling, each table on its own (compilers bound the work of one).
constexpr PowerTable kPowers = MakePowers();
constexpr ExponentTable kExponents = FloorLog10Table(false);             // interval 2^q
constexpr ExponentTable kExponentsThreeQuarters = FloorLog10Table(true); // 3 * 2^(q-2)

constexpr bool TablesInRange() {
    for (const Power& power : kPowers) {
        if ((power.g >> 62) != 1 && power.g != std::uint64_t{1} << 63) {
            return false;
        }
    }
    for (int q = kMinQ; q <= kMaxQ; ++q) {
        for (const ExponentTable* ks : {&kExponents, &kExponentsThreeQuarters}) {
            const int k = (*ks)[static_cast<std::size_t>(q - kMinQ)];
            if (k < kMinK || k > kMaxK) {
                return false;
            }
            // The shift of Scaled keeps 4 * (2^24 + 1) below 2^63.
            const int h = q + kPowers[static_cast<std::size_t>(k - kMinK)].f + 33;
            if (h < 0 || h > 36) {
                return false;
            }
        }
    }
    return true;
}
static_assert(TablesInRange());
static_assert(kPowers[0 - kMinK].g == (std::uint64_t{1} << 62) + 1);
static_assert(kExponents[0 - kMinQ] == 0 && kExponents[10 - kMinQ] == 3 &&
              kExponents[-10 - kMinQ] == -4 && kExponentsThreeQuarters[0 - kMinQ] == -1);

// x * g / 2^95 rounded to odd: the low bit says whether anything was cut off.
std::uint32_t Scaled(std::uint64_t g, std::uint64_t x) {
    const auto high = static_cast<std::uint64_t>((Wide{g} * x) >> 64);
    return static_cast<std::uint32_t>((high >> 31) | (((high & 0xFFFFFFFFU) + 0xFFFFFFFFU) >> 32));
}

// a where `condition`, else b, by masking: the compiler keeps it free of branches.
std::uint32_t Select(bool condition, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t mask = 0U - static_cast<std::uint32_t>(condition);
    return b ^ ((a ^ b) & mask);
}

// digits * 10^exponent.
struct Decimal {
    std::uint32_t digits;
    int exponent;
};

// The shortest decimal in the rounding interval of c * 2^q, the closest to it of those.
Decimal ToDecimal(int q, std::uint32_t c) {
    const std::uint32_t excluded = c & 1; // an odd c's interval leaves its ends out
    const std::uint64_t cb = std::uint64_t{c} << 2;
    const std::uint64_t cbr = cb + 2;
    const std::size_t at = static_cast<std::size_t>(q - kMinQ);
    // Below a power of two the floats are twice as close.
    const bool asymmetric = c == (1U << kMantissaBits) && q != kMinQ;
    const std::uint64_t cbl = asymmetric ? cb - 1 : cb - 2;
    const int k = asymmetric ? kExponentsThreeQuarters[at] : kExponents[at];
    const Power& power = kPowers[static_cast<std::size_t>(k - kMinK)];
    const int h = q + power.f + 33;
    const std::uint32_t vb = Scaled(power.g, cb << h);
    const std::uint32_t vbl = Scaled(power.g, cbl << h) + excluded;
    const std::uint32_t vbr = Scaled(power.g, cbr << h) - excluded;

    // Four times the scaled value and ends; a whole number u is in the interval when
    // vbl <= 4u <= vbr. The choice is worked out without branches: which way it goes depends
    // on the value's last bits, which no predictor guesses.
    const std::uint32_t s = vb >> 2;
    const std::uint32_t below10 = s / 10 * 10;
    const bool below10In = vbl <= below10 << 2;
    const bool above10In = (below10 + 10) << 2 <= vbr;
    const bool byTens = below10In != above10In; // the one multiple of ten in the interval
    const std::uint32_t t = s + 1;
    const bool sIn = vbl <= s << 2;
    const bool tIn = t << 2 <= vbr;
    // Both s and t in: the closer, an exact tie to the even one.
    const auto fromMiddle = static_cast<std::int64_t>(vb) - 2 * (std::int64_t{s} + t);
    const bool sCloser = (fromMiddle < 0) | ((fromMiddle == 0) & ((s & 1) == 0));
    const bool takeS = ((sIn != tIn) & sIn) | ((sIn == tIn) & sCloser);
    const std::uint32_t byUnits = t - static_cast<std::uint32_t>(takeS);
    const std::uint32_t tens = s / 10 + static_cast<std::uint32_t>(!below10In);
    return {Select(byTens, tens, byUnits), k + static_cast<int>(byTens)};
}

static_assert(std::endian::native == std::endian::little,
              "the digits are put together in a 64-bit word, the first in its lowest byte");

// The eight decimal digits of a value below 10^8 as text in a 64-bit word, the first digit in
// the lowest byte: the value is split into two halves of four digits, each into two pairs,
// each pair into two digits, every step done on all the parts at once by one multiplication
// (n / 100 as n * 10486 >> 20 for n < 10^4, n / 10 as n * 103 >> 10 for n < 100).
std::uint64_t EightDigits(std::uint32_t value) {
    const std::uint64_t halves = (value / 10000) | (std::uint64_t{value % 10000} << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FU;
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FU;
    const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
    return digits + 0x3030303030303030U;
}

constexpr bool ShortDivisionsHold() {
    for (std::uint64_t n = 0; n < 10000; ++n) {
        if ((n * 10486) >> 20 != n / 100 || (n < 100 && (n * 103) >> 10 != n / 10)) {
            return false;
        }
    }
    return true;
}
static_assert(ShortDivisionsHold());

constexpr std::array<std::uint32_t, 10> kPowersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits of a non-zero value: log10 from the bit length, one too small
// where the value is not yet at the next power of ten.
int DigitCount(std::uint32_t value) {
    const auto estimate = static_cast<int>((std::bit_width(value) * 1233) >> 12);
    return estimate + (value >= kPowersOfTen[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// The significant digits of a value below 10^9, trailing zeros left out, in a scratch buffer
// with room behind them, so that they can be copied in fixed-size blocks. The nine digits are
// written whatever the value, with leading zeros, and the zeros at either end counted: no
// step depends on the value's digits, so no branch is mispredicted.
class Digits {
public:
    explicit Digits(std::uint32_t value) : m_leading(9 - DigitCount(value)) {
        const std::uint64_t lastEight = EightDigits(value % 100000000);
        m_text[0] = static_cast<char>('0' + value / 100000000);
        std::memcpy(&m_text[1], &lastEight, sizeof lastEight);
        // The last digit is the word's highest byte; its zero digits are zero bytes here. A
        // value of one digit followed by eight zeros gives 64 / 8.
        const std::uint64_t nonZero = lastEight ^ 0x3030303030303030U;
        m_trailing = std::countl_zero(nonZero) / 8;
    }
    int Count() const { return 9 - m_leading - m_trailing; }
    int TrailingZeros() const { return m_trailing; }
    const char* First() const { return m_text.data() + m_leading; }
    // A block of 16 bytes from `from` digits in: the rest of the digits and then bytes that
    // what follows overwrites.
    void CopyFrom(int from, char* out) const { std::memcpy(out, First() + from, 16); }

private:
    std::array<char, 32> m_text{};
    int m_leading;
    int m_trailing = 0;
};

char* PutScientific(char* out, const Digits& digits, int exponent) {
    out[0] = *digits.First();
    char* end = out + 1;
    if (digits.Count() > 1) {
        out[1] = '.';
        digits.CopyFrom(1, out + 2);
        end = out + 1 + digits.Count();
    }
    end[0] = 'e';
    end[1] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent; // below 100
    end[2] = static_cast<char>('0' + magnitude / 10);
    end[3] = static_cast<char>('0' + magnitude % 10);
    return end + 4;
}

// digits * 10^exponent with exponent < 0, in fixed notation.
char* PutFraction(char* out, const Digits& digits, int exponent) {
    const int whole = digits.Count() + exponent; // digits before the point
    if (whole > 0) {
        digits.CopyFrom(0, out);
        digits.CopyFrom(whole, out + whole + 1);
        out[whole] = '.';
        return out + 1 + digits.Count();
    }
    // At most three zeros after the point: with more, scientific notation is shorter.
    static constexpr std::array<char, 8> kZeros = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(out, kZeros.data(), kZeros.size());
    digits.CopyFrom(0, out + 2 - whole);
    return out + 2 - whole + digits.Count();
}

// The exact whole number c * 2^q, for a float at least 1.
std::uint64_t WholeValue(std::uint32_t c, int q) {
    return q >= 0 ? std::uint64_t{c} << q : std::uint64_t{c} >> -q;
}

char* PutWhole(char* out, std::uint64_t value) {
    char text[20];
    char* first = std::end(text);
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto size = static_cast<std::size_t>(std::end(text) - first);
    std::memcpy(out, first, size);
    return out + size;
}

char* PutDecimal(char* out, Decimal decimal, std::uint32_t c, int q) {
    const Digits digits(decimal.digits);
    decimal.exponent += digits.TrailingZeros();
    const int count = digits.Count();
    const int scientificExponent = count - 1 + decimal.exponent;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 4; // the exponent has two digits
    int fixedLength = 0;
    if (decimal.exponent >= 0) {
        fixedLength = count + decimal.exponent;
    } else if (scientificExponent >= 0) {
        fixedLength = count + 1;
    } else {
        fixedLength = 2 - decimal.exponent;
    }
    if (fixedLength > scientificLength) {
        return PutScientific(out, digits, scientificExponent);
    }
    if (decimal.exponent < 0) {
        return PutFraction(out, digits, decimal.exponent);
    }
    if (decimal.exponent == 0) {
        digits.CopyFrom(0, out);
        return out + count;
    }
    // Written with its exact digits, which may differ from the shortest ones in the last
    // places.
    return PutWhole(out, WholeValue(c, q));
}

} // namespace

char* WriteShortestFloat(char* out, float value) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = (bits >> kMantissaBits) & 0xFFU;
    if (biased == 0xFFU) { // infinities and NaNs, which no scene holds
        return std::to_chars(out, out + kMaxShortestFloat, value).ptr;
    }
    *out = '-'; // kept only for a negative value, with no branch to mispredict
    out += bits >> 31;
    bits &= 0x7FFFFFFFU;
    if (bits == 0) {
        *out = '0';
        return out + 1;
    }
    const std::uint32_t fraction = bits & ((1U << kMantissaBits) - 1);
    const std::uint32_t c = biased == 0 ? fraction : fraction | (1U << kMantissaBits);
    const int q = biased == 0 ? kMinQ : static_cast<int>(biased) - 150;
    return PutDecimal(out, ToDecimal(q, c), c, q);
}

} // namespace hoops::detail
