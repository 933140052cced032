#pragma once

// The one game window as the program opens it, and the icon drawn for it.

#include <cstdint>
#include <vector>

#include "kestrel/platform/image.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game::shell {

inline constexpr std::uint32_t kWindowWidth = 1440;
inline constexpr std::uint32_t kWindowHeight = 810;
// The canvas at factor 1: any smaller and the picture would be shrunk below its own pixels.
inline constexpr std::uint32_t kMinWindowWidth = 480;
inline constexpr std::uint32_t kMinWindowHeight = 270;

// The icon at one size: a pennant flying from a pole on a framed blue field, opaque. The 16-pixel one keeps
// to the blue, the cream and the red; the larger ones add the gold frame, the dark edge and the shading.
[[nodiscard]] platform::Image window_icon(std::uint32_t size);
// The icon at 16, 32 and 64 pixels.
[[nodiscard]] std::vector<platform::Image> window_icons();
// The icon at the sizes Explorer asks a program's file for (16 to 256 pixels), as the bytes of an .ico file:
// each image a 32-bit picture with its mask. The Windows build puts it among kestrel.exe's resources.
[[nodiscard]] std::vector<std::uint8_t> program_icon_file();

// "Vardenholm Ascendant", 1440 x 810, resizable down to 480 x 270, presented in step with the display, with
// the icons. Windowed: the stored fullscreen setting is applied once the first screen comes.
[[nodiscard]] platform::WindowConfig window_config();

}  // namespace kestrel::game::shell
