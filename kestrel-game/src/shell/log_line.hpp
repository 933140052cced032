#pragma once

#include <string_view>

// A stand-in for the game's logger until it exists: records go to standard error as their message alone
// on one line, which is all the shell prints of them. The level and the target are kept at every call so
// that the calls move over to the logger unchanged.
namespace kestrel::game {

enum class LogLevel : unsigned char { error, warning, info };

void log_line(LogLevel level, std::string_view target, std::string_view message);

}  // namespace kestrel::game
