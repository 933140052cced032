#pragma once

#include <string>

namespace kestrel::pack {

// The error of every pack file decoder: the path as the caller gave it and the rendered error text
// (trailing white space removed).
struct PackFileError {
    std::string path;
    std::string message;
    // For a debug log only (the reading error's note): what came nearest where no form of a value read.
    std::string note{};

    bool operator==(const PackFileError&) const = default;
};

}  // namespace kestrel::pack
