/*
 * Converts between UTF-8 text and file system paths, and fetches the program's arguments and its
 * own location. On Windows paths are UTF-16 and are converted unit by unit here; elsewhere their
 * bytes are taken as they are. The ways back differ in how they treat a path that is not valid
 * Unicode: path_utf8 gives none, path_text puts in U+FFFD, and path_string does so on Windows but
 * returns the raw bytes elsewhere.
 */
#include "kestrel/text/path.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

#include "kestrel/text/utf8.hpp"

namespace kestrel::text {
namespace {

#ifdef _WIN32
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD when `lossy`, else the whole answer is none.
std::optional<std::string> from_wide(std::wstring_view wide, bool lossy) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(wide[i]);
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (!lossy) return std::nullopt;
            cp = U'\uFFFD';
        }
        append(out, cp);
    }
    return out;
}
#else
std::string lossy_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (const auto decoded = decode(bytes, pos)) {
            out.append(bytes.substr(pos, decoded->len));
            pos += decoded->len;
        } else {
            // Moves on by a single byte, so a cut-off sequence E2 82 gives two U+FFFD.
            append(out, U'\uFFFD');
            ++pos;
        }
    }
    return out;
}
#endif

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    // By hand rather than through the library, which throws on bytes that are not UTF-8.
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode(text, pos);
        const char32_t cp = decoded ? decoded->cp : U'\uFFFD';
        pos += decoded ? decoded->len : 1;
        // Above U+FFFF two units are needed: U+1F600 leaves 0xF600, whose upper bits 0x3D give
        // D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(cp));
        }
    }
    return std::filesystem::path(std::move(wide));
#else
    return std::filesystem::path(std::string(text));
#endif
}

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    return from_wide(path.native(), false);
#else
    if (!is_valid(path.native())) return std::nullopt;
    return path.native();
#endif
}

std::string path_string(const std::filesystem::path& path) {
#ifdef _WIN32
    // A lossy conversion does not return none, so the result can be dereferenced.
    return *from_wide(path.native(), true);
#else
    return path.native();
#endif
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return *from_wide(path.native(), true);
#else
    return lossy_bytes(path.native());
#endif
}

std::vector<std::string> program_arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> out;
        // Starts at 1 to leave out the program name, as the fallback below does.
        for (int i = 1; i < count; ++i)
            out.push_back(*from_wide(wide[i], true));
        ::LocalFree(wide);
        return out;
    }
#endif
    // The test also covers argc 0, where argv + 1 would lie past argv + argc.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::optional<std::filesystem::path> executable_path() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got == 0) return std::nullopt;
        // A result that fills the buffer was cut off, so only a smaller one is accepted; otherwise
        // the loop tries again with twice the size.
        if (got < buffer.size()) {
            buffer.resize(got);
            return std::filesystem::path(buffer);
        }
        // Doubling from 260 reaches 33280, which is the last size tried.
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    // The error_code overload reports a missing or unreadable link without throwing.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return exe;
#endif
}

}  // namespace kestrel::text
