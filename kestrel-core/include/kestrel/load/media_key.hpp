#pragma once

#include <string_view>

namespace kestrel::load {

// A media key names a picture or sound by a logical path: one or more "/"-separated pieces, each non-empty
// and made only of ASCII letters, digits, "-" and "_" (so no extension, no "." or ".." and no blanks).
bool is_media_key(std::string_view key);

}  // namespace kestrel::load
