#include "shell/log_line.hpp"

#include <cstdio>
#include <string>

namespace kestrel::game {

void log_line(LogLevel, std::string_view, std::string_view message) {
    // One write per record, so lines of different threads do not mix.
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace kestrel::game
