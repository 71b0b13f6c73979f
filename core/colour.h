#pragma once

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

}  // namespace tamblor
