#pragma once

#include <string_view>

namespace kestrel::import {

// Version of the original-mode converter; stored in the converted pack's manifest.
std::string_view converter_version();

}  // namespace kestrel::import
