#pragma once

#include <algorithm>
#include <cstdint>

namespace tamblor {

// 0x00BBGGRR, red in the low byte, as pixels are read and written.
using TColor = std::uint32_t;

inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clTeal = 0x00808000;
inline constexpr TColor clYellow = 0x0000FFFF;
// What a read yields where the window does not show its own content; equals no colour above.
inline constexpr TColor clUnreadable = 0xFFFFFFFF;

struct NamedColour {
  const char* name;  // as the form definitions spell it
  TColor colour;
};

// The colours the program draws: on every display it accepts, a read tells each of them apart
// from any other pixel.
inline constexpr NamedColour kDrawnColours[] = {
    {"clSilver", clSilver}, {"clWhite", clWhite}, {"clBlack", clBlack},
    {"clBlue", clBlue},     {"clTeal", clTeal},   {"clYellow", clYellow},
};

// The colours the marks are painted in, each with a pen of its own.
inline constexpr TColor kMarkColours[] = {clBlue, clTeal};

constexpr bool IsDrawn(TColor colour) {
  return std::ranges::any_of(kDrawnColours,
                             [&](const NamedColour& drawn) { return drawn.colour == colour; });
}
static_assert(std::ranges::all_of(kMarkColours, IsDrawn), "a mark must read back as itself");

}  // namespace tamblor
