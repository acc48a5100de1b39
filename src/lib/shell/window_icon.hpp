// The window icon, decoded from icons/32x32.png at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::shell {

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = std::size_t{kWindowIconSize} * kWindowIconSize * 4;

// Straight (not premultiplied) RGBA, row after row, no padding.
std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba();

}  // namespace quorvex::shell
