#pragma once

// The file decoders of pack documents: `from_toml_str<T>(path, text)` for any described root record.
// For the loader and the tests: the record headers declare their files' own `from_toml_str` without it.

#include <expected>
#include <string>
#include <string_view>

#include "kestrel/pack/file_error.hpp"
#include "kestrel/read/document.hpp"

namespace kestrel::pack {

[[nodiscard]] PackFileError make_file_error(std::string_view path, std::string_view source,
                                            const read::Error& error);

// Parses `text` (a leading byte-order mark already removed by the caller) and reads its root table as
// T. No state is kept; on failure nothing of the record survives.
template <class T>
[[nodiscard]] std::expected<T, PackFileError> from_toml_str(std::string_view path, std::string_view text) {
    T out{};
    if (auto e = read::parse_into(text, &out, &read::detail::read_as<T>)) {
        return std::unexpected(make_file_error(path, text, *e));
    }
    return out;
}

}  // namespace kestrel::pack
