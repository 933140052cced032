/*
 * Checks how an archive from the install becomes a list of decoded entries. The tests write small
 * archives into a temporary install, open it as an InstallFolder and call read_install_archive,
 * which also notes the source in the report. The result has two layers: the outer one fails when
 * the file cannot be read, the inner one when it is missing or cannot be decoded.
 */
#include "kestrel/import/pack/install_archive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/install_builder.hpp"
#include "support/ls11_writer.hpp"

namespace kestrel::import::pack {
namespace {
namespace KESTREL_UNITY_ID {

using install::InstallFolder;
using install::sha256_hex;
using install::SourceFile;
using testing::bytes_of;
using testing::InstallBuilder;
using testing::Ls11BitWriter;
using testing::Ls11Content;

TEST(ReadInstallArchive, DecodesEveryEntryAndRecordsTheSource) {
    InstallBuilder install;
    const Ls11Content contents[] = {{bytes_of("first first first first"), false}, {bytes_of("second"), true}};
    const auto archive = testing::write_ls11(contents);
    // Stored in lower case and requested in upper case, so the lookup must ignore case.
    install.file("fldmap.q9", archive);
    const auto folder = InstallFolder::open(install.root());
    ASSERT_TRUE(folder);
    ImportReport report;

    const auto read = read_install_archive(*folder, "FLDMAP.Q9", report);
    ASSERT_TRUE(read);
    ASSERT_TRUE(*read) << read->error();
    EXPECT_EQ(**read, (ArchiveEntries{contents[0].bytes, contents[1].bytes}));
    // The hash covers the archive as stored, not the decoded entries.
    EXPECT_EQ(report.sources, (std::vector<SourceFile>{{"FLDMAP.Q9", sha256_hex(archive)}}));
}

TEST(ReadInstallArchive, NamesTheFileInItsMessages) {
    InstallBuilder install;
    install.file("NOTLS.Q9", "not an archive");
    Ls11BitWriter bad;
    // Code 0 puts out one byte through the identity dictionary; code 256 then starts a
    // back-reference with distance 0, hence "after 1 bytes". Entries count from 0, so the good
    // entry "ok" is entry 0.
    bad.code(0);
    bad.code(256);
    const testing::Ls11RawEntry entries[] = {{bytes_of("ok"), 2}, {bad.finish(), 4}};
    install.file("BROKEN.Q9", testing::write_ls11_raw(entries, testing::identity_dictionary()));
    const auto folder = InstallFolder::open(install.root());
    ASSERT_TRUE(folder);

    struct Case {
        const char* name;
        const char* message;
        std::size_t sources;
    };
    // Messages use the spelling of the request, not that on disk. The magic 6e6f7420 is "not ",
    // the first four bytes of the text. A file that was read but not decoded still counts as a
    // source; a missing one does not.
    const Case cases[] = {
        {"ICNCHR.Q9", "ICNCHR.Q9 missing", 0},
        {"NotLs.q9", "NotLs.q9: LS11: bad magic 6e6f7420", 1},
        {"BROKEN.Q9", "BROKEN.Q9: LS11: entry 1: back-reference with distance 0 after 1 bytes", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportReport report;
        const auto read = read_install_archive(*folder, c.name, report);
        ASSERT_TRUE(read);
        ASSERT_FALSE(*read);
        EXPECT_EQ(read->error(), c.message);
        EXPECT_EQ(report.sources.size(), c.sources);
    }
}

TEST(ReadInstallArchive, PassesOnReadErrors) {
    InstallBuilder install;
    // One byte over the limit is enough to be refused, and a sparse file reaches that size without
    // filling the disk.
    const auto big = install.sparse_file("BIG.Q9", install::file_size_limit + 1);
    const auto folder = InstallFolder::open(install.root());
    ASSERT_TRUE(folder);
    ImportReport report;
    const auto read = read_install_archive(*folder, "BIG.Q9", report);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().path, big);
    EXPECT_TRUE(report.sources.empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
