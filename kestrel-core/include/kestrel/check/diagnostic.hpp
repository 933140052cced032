#pragma once

#include <cstdint>
#include <string>

namespace kestrel::check {

// An error marks what cannot be set up or played as written; a warning marks what loads and plays but
// where part of the data is ignored or can never take effect.
enum class Severity : std::uint8_t { Warning = 0, Error = 1 };

// One finding of the pack checkers. Lists of findings keep the order the findings were made in.
struct Diagnostic {
    std::string subject;  // a resolved file path, or a label such as "battle b01" or "class archer"
    std::string message;  // one line
    Severity severity = Severity::Error;

    bool operator==(const Diagnostic&) const = default;
};

}  // namespace kestrel::check
