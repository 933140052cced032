#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::json {

// The document tree. Objects are std::map with std::less<>, so keys are kept and walked in ascending
// byte order and a key is held once; unsigned, signed and floating-point numbers stay apart.
using Value = nlohmann::json;

// For documents whose members must come out in the order they were added (settings, manifests).
using OrderedValue = nlohmann::ordered_json;

// One reading error. Errors found while parsing carry the line (from 1) and column (from 1, counted in
// characters) of the fault; errors found while turning a tree into a record carry line 0.
struct Error {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // The message alone when there is no position, else "<message> at line L column C".
    std::string text() const {
        if (line == 0) return message;
        return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace kestrel::json
