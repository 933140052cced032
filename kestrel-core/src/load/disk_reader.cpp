/*
 * Supplies a PackFileReader that reads whole files below a folder, and the text for errors it
 * returns. A missing file becomes NotFound with the path as it was asked for, which lets callers
 * treat it differently; other failures become a Message with the full path.
 */
#include "kestrel/load/disk_reader.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "kestrel/text/path.hpp"

namespace kestrel::load {

namespace {

// errno values are the C library's: on Windows the system category holds the Win32 error codes instead.
std::string system_text(int error) {
    return std::generic_category().message(error);
}

}  // namespace

PackFileReader disk_reader(std::filesystem::path folder) {
    // The lambda owns the folder, so the reader does not depend on the caller's path staying
    // alive.
    return [folder = std::move(folder)](std::string_view path) -> std::expected<std::string, PackError> {
        const std::filesystem::path full = folder / text::path_from_utf8(path);
        std::error_code ec;
        const auto status = std::filesystem::status(full, ec);
        // Tested before `ec`, because a missing file may set `ec` as well and would then lose its
        // NotFound kind.
        if (status.type() == std::filesystem::file_type::not_found)
            return std::unexpected(PackError::not_found(std::string(path)));
        if (ec)
            return std::unexpected(PackError::message(fmt::format("{}: {}", full.string(), ec.message())));
        // A folder where a file is expected cannot be opened as one, whatever the stream says.
        if (status.type() == std::filesystem::file_type::directory)
            return std::unexpected(
                PackError::message(fmt::format("{}: {}", full.string(), system_text(EISDIR))));
        // Cleared so that an old error cannot be mistaken for this one; if opening fails without
        // setting errno, EIO stands in.
        errno = 0;
        std::ifstream in(full, std::ios::binary);
        if (!in) {
            const int error = errno != 0 ? errno : EIO;
            return std::unexpected(
                PackError::message(fmt::format("{}: {}", full.string(), system_text(error))));
        }
        // Binary mode above keeps the bytes as stored, line endings included.
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (in.bad())
            return std::unexpected(
                PackError::message(fmt::format("{}: {}", full.string(), system_text(EIO))));
        return bytes;
    };
}

std::string disk_error_text(const std::filesystem::path& folder, const PackError& error) {
    // NotFound holds just the requested path, so the folder is put back in front here.
    if (const auto* missing = std::get_if<PackError::NotFound>(&error.value))
        return fmt::format("{}: file not found", (folder / text::path_from_utf8(missing->path)).string());
    return error.display();
}

}  // namespace kestrel::load
