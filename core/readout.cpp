#include "core/readout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <string>

namespace tamblor {
namespace {

// The estimate goes through the same roundings as on its original platform: an 80-bit extended
// quotient, a 6-byte real and an extended product with a power of ten. Integers model each step
// exactly, so the digits never depend on the host's floating point.
__extension__ typedef unsigned __int128 u128;

// A positive binary value significand * 2^exponent.
struct Binary {
  u128 significand;
  int exponent;
};

int BitWidth(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 64 + std::bit_width(high);
  return std::bit_width(static_cast<std::uint64_t>(v));
}

// n / d rounded to a 64-bit significand, nearest with ties to even; n, d > 0 and d < 2^64.
Binary ExtendedQuotient(u128 n, u128 d) {
  // Aligned so that the integer quotient has 64 or 65 bits.
  const int shift = 64 - BitWidth(n) + BitWidth(d);
  if (shift >= 0) {
    n <<= shift;
  } else {
    d <<= -shift;
  }
  u128 q = n / d;
  const u128 r = n - q * d;
  int exponent = -shift;
  bool up;
  if (q >> 64) {
    // The 65th bit is the half; the remainder only tells whether it is an exact tie.
    const bool half = (q & 1) != 0;
    q >>= 1;
    ++exponent;
    up = half && (r != 0 || (q & 1) != 0);
  } else {
    up = 2 * r > d || (2 * r == d && (q & 1) != 0);
  }
  if (up && ++q >> 64) {
    q >>= 1;
    ++exponent;
  }
  return {q, exponent};
}

// n * 2^exponent rounded to a 64-bit significand, nearest with ties to even.
Binary Extended(u128 n, int exponent) {
  const int drop = BitWidth(n) - 64;
  if (drop <= 0) return {n, exponent};
  const u128 half = u128{1} << (drop - 1);
  const u128 rest = n & ((half << 1) - 1);
  u128 q = n >> drop;
  exponent += drop;
  if (rest > half || (rest == half && (q & 1) != 0)) {
    if (++q >> 64) {
      q >>= 1;
      ++exponent;
    }
  }
  return {q, exponent};
}

// To the 6-byte real: the leading 40 of the 64 bits, plus one when the first dropped bit is set.
Binary Real48(Binary extended) {
  u128 m = extended.significand >> 24;
  int exponent = extended.exponent + 24;
  if ((extended.significand >> 23) & 1) ++m;
  if (m >> 40) {
    m >>= 1;
    ++exponent;
  }
  return {m, exponent};
}

// The integer nearest to a value below 2^64, ties to even.
std::uint64_t NearestInteger(Binary v) {
  if (v.exponent >= 0) return static_cast<std::uint64_t>(v.significand << v.exponent);
  const int drop = -v.exponent;
  if (drop > 64) return 0;  // below one half
  const u128 half = u128{1} << (drop - 1);
  const u128 rest = v.significand & ((half << 1) - 1);
  auto q = static_cast<std::uint64_t>(v.significand >> drop);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return q;
}

constexpr int kMaxPow5 = 40;  // 64-bit counts need up to 5^37 (a first guess one off)

constexpr std::array<u128, kMaxPow5 + 1> kPow5 = [] {
  std::array<u128, kMaxPow5 + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kMaxPow5; ++i) p[i] = p[i - 1] * 5;
  return p;
}();

constexpr std::uint64_t kE15 = 1'000'000'000'000'000;
constexpr std::uint64_t kE17 = 100'000'000'000'000'000;
constexpr std::uint64_t kE18 = 1'000'000'000'000'000'000;

// The 6-byte value times 10^j, rounded to extended and then to an integer. 10^j = 5^j * 2^j, so
// the product with the exact power of ten is m * 5^j with j added to the binary exponent.
std::uint64_t Scaled(Binary real, int j) {
  if (j >= 0) return NearestInteger(Extended(real.significand * kPow5[j], real.exponent + j));
  Binary q = ExtendedQuotient(real.significand, kPow5[-j]);
  q.exponent += real.exponent + j;
  return NearestInteger(q);
}

// PiWert as d1.d2 ... d15 * 10^exponent.
struct Decimal {
  bool negative = false;
  int exponent = 0;
  std::uint64_t digits = 0;  // d1 ... d15, below 10^15
};

Decimal ToDecimal(std::int64_t hits, std::int64_t trials) {
  assert(trials != 0);
  Decimal result;
  if (hits == 0 || trials == 0) return result;
  result.negative = (hits < 0) != (trials < 0);
  // 4 * hits may not fit 64 bits; negating the smallest value is exact in 128 bits.
  const u128 p = 4 * (hits < 0 ? -static_cast<u128>(hits) : static_cast<u128>(hits));
  const u128 t = trials < 0 ? -static_cast<u128>(trials) : static_cast<u128>(trials);
  const Binary real = Real48(ExtendedQuotient(p, t));

  // The value lies in [2^(e+39), 2^(e+40)), so its decimal exponent is near (e+39) log10(2);
  // 78913 / 2^18 is a little below log10(2), and the checks mend a guess that is one off.
  int k = ((real.exponent + 39) * 78913) >> 18;
  std::uint64_t x = Scaled(real, 17 - k);
  if (x < kE17) x = Scaled(real, 17 - --k);
  if (x >= kE18) x = Scaled(real, 17 - ++k);

  // Half up at the 15th digit, looking at the 16th only.
  std::uint64_t digits = (x / 100 + 5) / 10;
  if (digits >= kE15) {
    digits /= 10;
    ++k;
  }
  result.exponent = k;
  result.digits = digits;
  return result;
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `count` decimal digits of v (zero-padded) ending just before `end`.
void WriteDigits(char* end, std::uint64_t v, int count) {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<unsigned>(v % 100);
    v /= 100;
    end -= 2;
    end[0] = kPairs[2 * pair];
    end[1] = kPairs[2 * pair + 1];
  }
  if (count == 1) end[-1] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::string IntegerText(std::int64_t value) {
  char text[20];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, std::min<std::ptrdiff_t>(end - text, 10));
}

std::string ScientificText(std::int64_t hits, std::int64_t trials) {
  const Decimal d = ToDecimal(hits, trials);
  // " d.ddddddddddddddE+0000"
  char text[23];
  char digits[15];
  WriteDigits(digits + 15, d.digits, 15);
  text[0] = d.negative ? '-' : ' ';
  text[1] = digits[0];
  text[2] = '.';
  for (int i = 1; i < 15; ++i) text[2 + i] = digits[i];
  text[17] = 'E';
  text[18] = d.exponent < 0 ? '-' : '+';
  WriteDigits(text + 23, static_cast<std::uint64_t>(d.exponent < 0 ? -d.exponent : d.exponent), 4);
  return std::string(text, sizeof text);
}

std::string EstimateText(std::int64_t hits, std::int64_t trials) {
  const Decimal d = ToDecimal(hits, trials);
  // Below 1 and from 10 the head of the scientific text would misread, since its exponent never
  // shows; the label writes the value positionally instead.
  char text[10];
  text[0] = d.negative ? '-' : ' ';
  if (d.exponent == 0) {
    text[2] = '.';
    WriteDigits(text + 10, d.digits / 10'000'000, 7);
    text[1] = static_cast<char>('0' + d.digits / 100'000'000'000'000);
    return std::string(text, sizeof text);
  }
  char digits[15];
  WriteDigits(digits + 15, d.digits, 15);
  // Digit i of the value's positional form, counted from the first significant digit.
  auto digit = [&](int i) { return i >= 0 && i < 15 ? digits[i] : '0'; };
  int next = 0;
  int pos = 1;
  if (d.exponent < 0) {
    text[pos++] = '0';
    text[pos++] = '.';
    next = d.exponent + 1;  // the zeros after the point come first
  } else {
    while (pos < 10 && next <= d.exponent) text[pos++] = digit(next++);
    if (pos < 10) text[pos++] = '.';
  }
  while (pos < 10) text[pos++] = digit(next++);
  return std::string(text, sizeof text);
}

}  // namespace tamblor
