#include "kestrel/import/install/folder.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "kestrel/text/utf8.hpp"

namespace kestrel::import::install {
namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Full upper-case mapping in the root locale, so that the folding does not depend on the user's locale
// (a Turkish dotless i would otherwise fold differently). None for text that is not UTF-8.
std::optional<std::string> fold_name(std::string_view name) {
    if (!kestrel::text::is_valid(name)) return std::nullopt;
    if (name.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) return std::nullopt;
    // Upper-casing grows UTF-8 text at most threefold (one byte may become three characters).
    std::string out(name.size() * 3 + 4, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const std::int32_t len =
            ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<std::int32_t>(out.size()), name.data(),
                                 static_cast<std::int32_t>(name.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && len > 0) {
            out.assign(static_cast<std::size_t>(len), '\0');
            continue;
        }
        if (U_FAILURE(status) || len < 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(len));
        return out;
    }
    return std::nullopt;
}

FileError system_error(const std::filesystem::path& path, const std::error_code& ec) {
    return FileError{path, ec.message()};
}

std::string size_limit_message(std::uint64_t size) {
    return fmt::format("{} bytes is larger than the {}-byte limit", size, file_size_limit);
}

}  // namespace

std::string FileError::text() const {
    return fmt::format("{}: {}", path.string(), message);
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
        auto folded = fold_name(entry.path().filename().native());
        if (!folded) continue;
        folder.files_.insert_or_assign(std::move(*folded), entry.path());
    }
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
    for (;;) {
        in.read(reinterpret_cast<char*>(bytes.data() + got), static_cast<std::streamsize>(capacity - got));
        got += static_cast<std::size_t>(in.gcount());
        if (got < capacity || capacity == file_size_limit + 1) break;
        capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity * 2, file_size_limit + 1));
        bytes.resize(capacity);
    }
    if (in.bad()) return std::unexpected(system_error(path, std::make_error_code(std::errc::io_error)));
    if (got > file_size_limit) {
        const std::uintmax_t now = std::filesystem::file_size(path, ec);
        const std::uint64_t known = ec ? got : std::max<std::uint64_t>(now, got);
        return std::unexpected(FileError{path, size_limit_message(known)});
    }
    bytes.resize(got);
    return bytes;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw std::runtime_error("SHA-256 digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace kestrel::import::install
