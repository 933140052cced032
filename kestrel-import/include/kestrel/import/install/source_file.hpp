#pragma once

#include <string>

namespace kestrel::import::install {

// One file of the install that a conversion read, with its fingerprint.
struct SourceFile {
    std::string file;    // the name as the caller asked for it, not as the disk spells it
    std::string sha256;  // 64 lower-case hexadecimal digits

    friend bool operator==(const SourceFile&, const SourceFile&) = default;
};

}  // namespace kestrel::import::install
