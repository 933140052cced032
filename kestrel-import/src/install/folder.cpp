/*
 * Lists the regular files that lie directly in one folder and serves them by name without regard
 * to case. Opening walks the folder once and fills a map from folded name to path; later lookups
 * fold the wanted name the same way and ask that map, so files added afterwards are not found.
 * Reads go from name to path to a size-capped reader, and one variant also notes the name and hash
 * of what it read. A missing file comes back as an empty optional, an I/O failure as a FileError
 * with its path.
 */
#include "kestrel/import/install/folder.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "kestrel/text/case.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::import::install {
namespace {

// Full upper case by the Unicode tables, so that the folding depends on no locale (a Turkish dotless i
// would otherwise fold differently). None for text that is not UTF-8.
std::optional<std::string> fold_name(std::string_view name) {
    return kestrel::text::to_upper(name);
}

FileError system_error(const std::filesystem::path& path, const std::error_code& ec) {
    return FileError{path, ec.message()};
}

std::string size_limit_message(std::uint64_t size) {
    return fmt::format("{} bytes is larger than the {}-byte limit", size, file_size_limit);
}

}  // namespace

std::string FileError::text() const {
    return fmt::format("{}: {}", kestrel::text::path_text(path), message);
}

std::expected<InstallFolder, FileError> InstallFolder::open(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return std::unexpected(system_error(path, ec));
    if (!std::filesystem::is_directory(status)) return std::unexpected(FileError{path, "not a directory"});

    std::filesystem::directory_iterator it(path, ec);
    if (ec) return std::unexpected(system_error(path, ec));

    InstallFolder folder;
    folder.root_ = path;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(system_error(path, ec));
        const auto& entry = *it;
        // Links are left out as well: the listing looks at the entry itself, not at what it points to.
        const auto kind = entry.symlink_status(ec);
        if (ec) return std::unexpected(system_error(path, ec));
        if (!std::filesystem::is_regular_file(kind)) continue;
        const auto name = kestrel::text::path_utf8(entry.path().filename());
        if (!name) continue;
        auto folded = fold_name(*name);
        if (!folded) continue;
        // Names that differ in case alone share one key, as `Map.dat` and `MAP.DAT` can on a
        // case-sensitive file system; the one the walk meets last wins, and the walk has no set
        // order.
        folder.files_.insert_or_assign(std::move(*folded), entry.path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop exits without
    // running its body; without this check a listing cut short would pass for a whole one.
    if (ec) return std::unexpected(system_error(path, ec));
    return folder;
}

std::optional<std::filesystem::path> InstallFolder::file_path(std::string_view name) const {
    const auto folded = fold_name(name);
    if (!folded) return std::nullopt;
    const auto found = files_.find(*folded);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

bool InstallFolder::has_file(std::string_view name) const {
    return file_path(name).has_value();
}

std::expected<std::optional<Bytes>, FileError> InstallFolder::read_file(std::string_view name) const {
    const auto path = file_path(name);
    if (!path) return std::optional<Bytes>();
    auto bytes = read_file_limited(*path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::optional<Bytes>(std::move(*bytes));
}

std::expected<std::optional<Bytes>, FileError> InstallFolder::read_source(
    std::string_view name, std::vector<SourceFile>& sources) const {
    auto bytes = read_file(name);
    // An absent file and a failed read leave the list alone. The name is recorded as the caller
    // spelled it, not as the disk does.
    if (bytes && *bytes) sources.push_back(SourceFile{std::string(name), sha256_hex(**bytes)});
    return bytes;
}

std::expected<Bytes, FileError> read_file_limited(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(system_error(path, ec));
    if (size > file_size_limit) return std::unexpected(FileError{path, size_limit_message(size)});

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::error_code why(errno, std::generic_category());
        return std::unexpected(system_error(path, why ? why : std::make_error_code(std::errc::io_error)));
    }
    // One byte past the limit is asked for, so a file that has grown since its size was taken shows it.
    std::size_t capacity = static_cast<std::size_t>(size) + 1;
    Bytes bytes(capacity);
    std::size_t got = 0;
    // Doubles the buffer for as long as reads fill it completely. A file measured at 100 bytes
    // that now has 150 fills 101, then gets 49 more into a 202-byte buffer, and that short read
    // ends the loop.
    for (;;) {
        in.read(reinterpret_cast<char*>(bytes.data() + got), static_cast<std::streamsize>(capacity - got));
        got += static_cast<std::size_t>(in.gcount());
        if (got < capacity || capacity == file_size_limit + 1) break;
        capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity * 2, file_size_limit + 1));
        bytes.resize(capacity);
    }
    // Running into the end of the file sets the fail bit too, so bad() is what tells a real read
    // error.
    if (in.bad()) return std::unexpected(system_error(path, std::make_error_code(std::errc::io_error)));
    if (got > file_size_limit) {
        const std::uintmax_t now = std::filesystem::file_size(path, ec);
        const std::uint64_t known = ec ? got : std::max<std::uint64_t>(now, got);
        return std::unexpected(FileError{path, size_limit_message(known)});
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace kestrel::import::install
