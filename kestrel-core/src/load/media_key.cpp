/*
 * Accepts keys of one or more non-empty pieces joined by single slashes, using only ASCII letters,
 * digits, `-` and `_`.
 */
#include "kestrel/load/media_key.hpp"

namespace kestrel::load {

namespace {

bool is_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool is_media_key(std::string_view key) {
    if (key.empty()) return false;
    bool piece_empty = true;
    for (char c : key) {
        if (c == '/') {
            if (piece_empty) return false;
            piece_empty = true;
        } else if (is_key_char(c)) {
            piece_empty = false;
        } else {
            return false;
        }
    }
    // A trailing slash, as in `a/`, leaves the last piece empty.
    return !piece_empty;
}

}  // namespace kestrel::load
