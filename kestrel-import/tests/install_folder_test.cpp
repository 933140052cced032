/*
 * Checks how InstallFolder finds, lists and reads the plain files directly inside one folder, and
 * how sha256_hex digests bytes. The tests lay files down with InstallBuilder, open the folder and
 * then ask for names in another spelling than the one on disk. Reads answer in two layers: the
 * outer one fails when a file cannot be read, the inner one is empty when no such file is listed.
 * read_source also appends the name and digest to a list that the caller owns.
 */
#include "kestrel/import/install/folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kestrel/text/path.hpp"
#include "support/install_builder.hpp"
#include "support/ls11_writer.hpp"

namespace kestrel::import::install {
namespace {
namespace KESTREL_UNITY_ID {

using testing::bytes_of;
using testing::InstallBuilder;

// A fatal ASSERT cannot be used in a function that returns a value, so a failed open is recorded
// with ADD_FAILURE and the caller goes on with a default InstallFolder. Later failures in the same
// test may then just follow from this first one.
InstallFolder open_folder(const InstallBuilder& install) {
    auto folder = InstallFolder::open(install.root());
    if (!folder) ADD_FAILURE() << folder.error().text();
    return folder ? std::move(*folder) : InstallFolder{};
}

TEST(InstallFolder, FindsNamesInAnyCase) {
    InstallBuilder install;
    install.file("PRIME.EXE", "exe");
    install.file("rostr.q9", "roster");
    // The literal is cut in two because a hex escape swallows the hex digits that follow it:
    // uncut, the "e" of "e.q9" would become part of \x9f.
    install.file(
        "stra\xc3\x9f"
        "e.q9",
        "sharp s");                                  // German sharp s folds to two letters S
    install.file("\xef\xac\x81le.dat", "ligature");  // U+FB01 folds to F I
    install.folder("GAME");
    install.file("GAME/PLOT0.Q9", "inside a subfolder");
    install.folder("ACTS0.Q9");
#ifndef _WIN32  // making a link needs a privilege on Windows
    // The target is a plain file that is found under its own name, so the miss expected below
    // shows that the link is left out and not followed.
    install.link("LINK.Q9", "PRIME.EXE");
#endif
#ifndef _WIN32  // a Windows name is UTF-16, so these bytes lay down a plain Unicode name there
    // One undecodable name must not make the whole open fail; the file is simply absent from
    // lookups and from the count at the end.
    install.file("\xff\xfe.Q9", "not UTF-8");
#endif
    const auto folder = open_folder(install);

    struct Case {
        const char* name;
        const char* disk;  // nullptr: not found
    };
    // The asked name is folded as well as the name on disk, so STRASSE.Q9 and the spelling with a
    // sharp s reach the same file. The misses cover a folder with a file-like name, a file in a
    // subfolder asked for with and without its folder, and the empty name.
    const Case cases[] = {
        {"prime.exe", "PRIME.EXE"},
        {"Prime.Exe", "PRIME.EXE"},
        {"PRIME.EXE", "PRIME.EXE"},
        {"ROSTR.Q9", "rostr.q9"},
        {"STRASSE.Q9",
         "stra\xc3\x9f"
         "e.q9"},
        {"Strasse.q9",
         "stra\xc3\x9f"
         "e.q9"},
        {"STRA\xc3\x9f"
         "E.Q9",
         "stra\xc3\x9f"
         "e.q9"},
        {"FILE.DAT", "\xef\xac\x81le.dat"},
        {"GAME", nullptr},
        {"PLOT0.Q9", nullptr},
        {"GAME/PLOT0.Q9", nullptr},
        {"ACTS0.Q9", nullptr},
        {"LINK.Q9", nullptr},
        {"\xff\xfe.Q9", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder.has_file(c.name), c.disk != nullptr);
        const auto path = folder.file_path(c.name);
        if (c.disk == nullptr) {
            EXPECT_FALSE(path);
        } else {
            ASSERT_TRUE(path);
            // The path keeps the spelling on disk, not the folded or the asked one, so it also
            // opens on a case-sensitive file system.
            EXPECT_EQ(*path, install.root() / kestrel::text::path_from_utf8(c.disk));
        }
    }
    EXPECT_EQ(folder.root(), install.root());
    EXPECT_EQ(folder.files().size(), 4u);  // the four plain files above, nothing else
}

TEST(InstallFolder, FoldsNamesTheSameInEveryLocale) {
    // Under Turkish rules "i" would upper-case to a dotted capital I and miss PRIME.EXE.
    InstallBuilder install;
    install.file("PRIME.EXE", "exe");
    // The string must be copied here, because a later setlocale call may overwrite the one it
    // returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // When the locale is not installed, setlocale returns null and changes nothing, so the test
    // still runs under the former locale and the failure text says which of the two it was.
    const bool turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    const auto folder = InstallFolder::open(install.root());
    const bool found = folder && folder->has_file("prime.exe");
    // The locale belongs to the whole process, so it is put back before the expectation; a failure
    // then cannot leave Turkish rules behind for later tests.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_TRUE(found) << (turkish ? "under tr_TR" : "no Turkish locale on this system");
}

// The install folder the player names may hold Hangul and a space (D:\게임\원작 폴더 on Windows); its
// files are found in any case and read through the system's own form of the path.
TEST(InstallFolder, OpensAFolderWithAHangulName) {
    InstallBuilder install;
    const std::string folder_name =
        "\xea\xb2\x8c\xec\x9e\x84/\xec\x9b\x90\xec\x9e\x91 \xed\x8f\xb4\xeb\x8d\x94";
    install.folder("\xea\xb2\x8c\xec\x9e\x84");
    install.folder(folder_name);
    install.file(folder_name + "/Prime.Exe", "exe");
    install.file(folder_name + "/\xec\x9d\xb4\xeb\xa6\x84.q9", "hangul");  // 이름.q9
    // The two parts are converted one by one and joined by the path type, so the system's own
    // separator is used.
    const auto root = install.root() / kestrel::text::path_from_utf8("\xea\xb2\x8c\xec\x9e\x84") /
                      kestrel::text::path_from_utf8("\xec\x9b\x90\xec\x9e\x91 \xed\x8f\xb4\xeb\x8d\x94");
    const auto folder = InstallFolder::open(root);
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_EQ(folder->file_path("PRIME.EXE"), root / "Prime.Exe");
    const auto hangul = folder->read_file("\xec\x9d\xb4\xeb\xa6\x84.Q9");
    // The first test is for a read error, the second for a file that is not listed; the bytes may
    // be touched after both.
    ASSERT_TRUE(hangul && *hangul);
    EXPECT_EQ(**hangul, bytes_of("hangul"));
    const auto missing = InstallFolder::open(root / "nothing");
    ASSERT_FALSE(missing);
    // Just the path and the separator are compared, since the words after them are the system's.
    EXPECT_TRUE(missing.error().text().starts_with(kestrel::text::path_text(root / "nothing") + ": "))
        << missing.error().text();
}

TEST(InstallFolder, ListsUpperCasedNamesInByteOrder) {
    InstallBuilder install;
    install.file("b.q9", "");
    install.file("A.Q9", "");
    install.file("\xc3\xa9t\xc3\xa9.q9", "");  // é folds to É, which sorts after every ASCII name
    install.file("_x", "");
    const auto folder = open_folder(install);
    std::vector<std::string> names;
    for (const auto& [name, path] : folder.files())
        names.push_back(name);
    // Names are folded before they are ordered: "B" (0x42) sorts before "_" (0x5F), while an
    // unfolded "b" (0x62) would come after it.
    EXPECT_EQ(names, (std::vector<std::string>{"A.Q9", "B.Q9", "_X", "\xc3\x89T\xc3\x89.Q9"}));
}

TEST(InstallFolder, OfTwoNamesThatDifferInCaseTheLaterListedWins) {
    InstallBuilder install;
    install.file("ROSTR.Q9", "upper");
    install.file("rostr.q9", "lower");
    std::filesystem::path later;
    // The order of a directory listing is unspecified, so the test walks the folder itself and
    // keeps the last entry instead of assuming which spelling comes later.
    for (const auto& entry : std::filesystem::directory_iterator(install.root()))
        later = entry.path();
    const auto folder = open_folder(install);
    EXPECT_EQ(folder.files().size(), 1u);
    EXPECT_EQ(folder.file_path("Rostr.Q9"), later);
}

TEST(InstallFolder, OpenRefusesWhatIsNotAFolder) {
    InstallBuilder install;
    const auto file = install.file("PRIME.EXE", "exe");
    const auto not_dir = InstallFolder::open(file);
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(not_dir.error(), (FileError{file, "not a directory"}));
    EXPECT_EQ(not_dir.error().text(), file.string() + ": not a directory");

    const auto nowhere = install.root() / "missing";
    const auto missing = InstallFolder::open(nowhere);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path, nowhere);
    // The wording differs between platforms, so the expected text is taken from the standard
    // library and not written out.
    EXPECT_EQ(missing.error().message, std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(InstallFolder, ReadsFilesUpToTheSizeLimit) {
    InstallBuilder install;
    // The limit is inclusive: 67108864 bytes (64 MiB) are read in full, and one byte more is
    // refused with both numbers in the message.
    install.sparse_file("AT.BIN", file_size_limit);
    const auto over = install.sparse_file("OVER.BIN", file_size_limit + 1);
    const auto folder = open_folder(install);

    const auto at = folder.read_file("at.bin");
    ASSERT_TRUE(at) << at.error().text();
    ASSERT_TRUE(*at);
    EXPECT_EQ((*at)->size(), file_size_limit);

    const auto refused = folder.read_file("over.bin");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (FileError{over, "67108865 bytes is larger than the 67108864-byte limit"}));

    const auto none = folder.read_file("NONE.BIN");
    // A name that is not listed is a successful read with no content, which lets callers tell an
    // absent file from an unreadable one.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(InstallFolder, ReadsPastASizeThatUnderstatesTheFile) {
    // Files of the proc file system report a size of 0 and still have content: the reader goes on
    // until the end of the file rather than trusting the size it was told.
    const std::filesystem::path status = "/proc/self/status";
    std::error_code ec;
    // With an error code neither call throws, and file_size returns the largest value on failure,
    // which is not 0 and so also leads to the skip.
    if (!std::filesystem::exists(status, ec) || std::filesystem::file_size(status, ec) != 0)
        GTEST_SKIP() << "no proc file system";
    const auto bytes = read_file_limited(status);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_GT(bytes->size(), 0u);
}

TEST(InstallFolder, ReadSourceRecordsTheNameAsAsked) {
    InstallBuilder install;
    install.file("Prime.exe", "abc");
    const auto folder = open_folder(install);
    // An entry is already in the list, so the test can see that read_source appends and leaves
    // earlier records alone.
    std::vector<SourceFile> sources{{"EARLIER.Q9", std::string(64, '0')}};

    const auto missing = folder.read_source("ROSTR.Q9", sources);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    EXPECT_EQ(sources.size(), 1u);

    const auto found = folder.read_source("prime.EXE", sources);
    ASSERT_TRUE(found);
    ASSERT_TRUE(*found);
    EXPECT_EQ(**found, bytes_of("abc"));
    ASSERT_EQ(sources.size(), 2u);
    // The record holds "prime.EXE" as the caller wrote it, not "Prime.exe" as on disk, with the
    // digest of the content in lower-case hex.
    EXPECT_EQ(sources[1],
              (SourceFile{"prime.EXE", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
}

TEST(InstallFolder, ReadSourceRecordsNothingForAFileItCannotRead) {
    InstallBuilder install;
    install.sparse_file("BIG.Q9", file_size_limit + 1);
    const auto folder = open_folder(install);
    std::vector<SourceFile> sources;
    // This is the outer layer failing, unlike the absent file in the test above; in both cases the
    // list stays as it was.
    EXPECT_FALSE(folder.read_source("BIG.Q9", sources));
    EXPECT_TRUE(sources.empty());
}

TEST(Sha256Hex, MatchesTheStandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The lengths matter to the padding: 56 bytes leave no room in a 64-byte block for the end
    // mark and the 8-byte length, so a second block is needed, and 1000000 bytes fill exactly
    // 15625 blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Cut to 16 characters, or a failure would print a million letters.
        SCOPED_TRACE(c.input.substr(0, 16));
        EXPECT_EQ(sha256_hex(bytes_of(c.input)), c.digest);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::install
