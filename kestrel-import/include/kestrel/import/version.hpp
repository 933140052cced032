#pragma once

#include <string>
#include <string_view>

namespace kestrel::import {

// Version of the original-mode converter: the converted pack's own version, and the version its
// manifest and pack.toml name the converter by.
std::string_view converter_version();

// "kestrel-import {converter_version}".
std::string tool_version_text();

}  // namespace kestrel::import
