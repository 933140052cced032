#include "kestrel/text/path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kestrel::text {
namespace {
namespace KESTREL_UNITY_ID {

// Text that names a path comes back unchanged through the system's own form (UTF-16 on Windows).
TEST(PathText, UnicodeNamesRoundTrip) {
    const char* cases[] = {
        "C:\\Users\\\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98\\AppData\\Roaming",  // C:\Users\김민수\AppData\Roaming
        "D:\\\xea\xb2\x8c\xec\x9e\x84\\\xec\x9b\x90\xec\x9e\x91 \xed\x8f\xb4\xeb\x8d\x94",  // D:\게임\원작
                                                                                            // 폴더
        "/home/\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98/.local/share",
        "save \xf0\x9f\x98\x80.json",  // outside the Basic Multilingual Plane: a surrogate pair on Windows
        "plain",
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const std::filesystem::path path = path_from_utf8(text);
        EXPECT_EQ(path_utf8(path), std::optional<std::string>(text));
        EXPECT_EQ(path_string(path), text);
        EXPECT_EQ(path_text(path), text);
    }
}

TEST(PathText, ComponentsOfAHangulPathKeepTheirText) {
    const auto path =
        path_from_utf8("\xea\xb2\x8c\xec\x9e\x84") / path_from_utf8("\xec\x9b\x90\xec\x9e\x91.txt");
    EXPECT_EQ(path_text(path.filename()), "\xec\x9b\x90\xec\x9e\x91.txt");
    EXPECT_EQ(path_text(path.parent_path()), "\xea\xb2\x8c\xec\x9e\x84");
    EXPECT_EQ(path_text(path.stem()), "\xec\x9b\x90\xec\x9e\x91");
}

// A name the system allows that is not Unicode: bytes that are not UTF-8 on Linux, a lone surrogate on
// Windows. It has no exact text, and shows with U+FFFD in its place.
TEST(PathText, NamesThatAreNotUnicodeShowWithReplacementCharacters) {
#ifdef _WIN32
    const std::filesystem::path path(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'});
    const std::string kept =
        "a\xef\xbf\xbd"
        "b";
#else
    const std::filesystem::path path(
        std::string("a\xff"
                    "b"));
    const std::string kept =
        "a\xff"
        "b";
#endif
    EXPECT_EQ(path_utf8(path), std::nullopt);
    EXPECT_EQ(path_text(path),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(path_string(path), kept);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::text
