#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::platform {
class Log;
}
namespace kestrel::game::store {
struct DataDirs;
}

namespace kestrel::game::shell {

// The options of the command line, with the texts exactly as given (an empty text is a value).
struct CliOptions {
    std::vector<std::string> messages;    // problems found while parsing, in the order found
    std::optional<std::string> data;      // --data: the data pack directory
    std::optional<std::string> original;  // --original: the original-data overlay directory
    bool gallery = false;                 // --gallery appeared

    friend bool operator==(const CliOptions&, const CliOptions&) = default;
};

// Parses the arguments that follow the program name. Nothing is fatal: a missing value or an unknown
// argument becomes a message and the other arguments are still used.
[[nodiscard]] CliOptions parse_command_line(std::span<const std::string> args);

// The data directories of the options' --data and --original (see the store's `find_data_dirs`).
[[nodiscard]] store::DataDirs find_data_dirs(const CliOptions& options, platform::Log& log);

}  // namespace kestrel::game::shell
