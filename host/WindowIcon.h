// The window icon compiled into the program: 32 × 32 pixels, RGBA, 8 bits per channel, not
// premultiplied, rows top to bottom. Generated at build time by host/tools/MakeIcon.cpp.
#pragma once

#include <array>
#include <cstddef>

namespace orvane {

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;
extern const std::array<unsigned char, kWindowIconBytes> kWindowIconRgba;

}  // namespace orvane
