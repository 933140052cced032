#pragma once

// The remake art's sheets and atlas texts, built into the library from kestrel-import/art/remake/ by
// cmake/embed_files.cmake.

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrel::import::art::embedded {

std::span<const std::uint8_t> objects_png();
std::string_view objects_atlas();
std::span<const std::uint8_t> units_png();
std::string_view units_atlas();

}  // namespace kestrel::import::art::embedded
