/*
 * Builds a file error that owns its path and rendered report, with the note kept apart.
 */
#include "kestrel/pack/decode.hpp"

namespace kestrel::pack {

PackFileError make_file_error(std::string_view path, std::string_view source, const read::Error& error) {
    return PackFileError{std::string(path), read::render_trimmed(error, source), error.note};
}

}  // namespace kestrel::pack
