#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/toml/value.hpp"

namespace kestrel::read {

// A reading error. It holds a position into the document, never the document itself: the caller
// renders it once against the source text it already has.
struct Error {
    std::string message;
    toml::Span span{};
    bool positioned = false;
    std::vector<std::string> path;  // keys of the tables the failing value stood in, outermost first
    // For a debug log, never shown to a pack author: what came nearest to reading where no form of an
    // untagged variant did (the shape's name, its own error and that error's line and column).
    std::string note{};

    bool operator==(const Error&) const = default;
};

// The error in the TOML reader's layout ("TOML parse error at line L, column C", the source line, the
// caret line and the message; without a position, the message and the key path). Every line ends with
// a line break.
std::string render(const Error& error, std::string_view source);

}  // namespace kestrel::read
