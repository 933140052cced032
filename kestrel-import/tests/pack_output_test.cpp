/*
 * Exercises a pack output sink in its two forms, one that holds files in memory and one that
 * writes them under a folder. Both log accepted paths in call order; the memory form keeps the
 * newest bytes per path until they are taken, while the folder form hands its bytes to disk. A
 * folder run goes from opening through writes to either finishing or discarding, with a marker
 * file beside the output as the state that links these steps.
 */
#include "kestrel/import/pack/output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/install_builder.hpp"

namespace kestrel::import::pack {
namespace {
namespace KESTREL_UNITY_ID {

using Paths = std::vector<std::string>;

TEST(OutputSink, KeepsTheLastBytesOfAPathAndEveryWrite) {
    OutputSink sink = OutputSink::memory();
    EXPECT_EQ(sink.root(), "original");
    ASSERT_TRUE(sink.write("rules/terrain.toml", "first"));
    ASSERT_TRUE(sink.write("gfx/a.png", install::Bytes{1, 2}));
    // A second write to a path replaces its bytes but adds to the log, so three writes leave three
    // log entries and two files.
    ASSERT_TRUE(sink.write("rules/terrain.toml", "second"));

    EXPECT_EQ(sink.written(), (Paths{"rules/terrain.toml", "gfx/a.png", "rules/terrain.toml"}));
    EXPECT_TRUE(sink.wrote("gfx/a.png"));
    EXPECT_FALSE(sink.wrote("officers.toml"));
    OutputFiles files = sink.take_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.begin()->first, "gfx/a.png");  // in path order
    EXPECT_EQ(files.at("rules/terrain.toml"), (install::Bytes{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_TRUE(sink.files().empty());
}

std::string read_text(const std::filesystem::path& file) {
    // Binary mode matters on Windows, where text mode would alter line ends before the comparison.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// In a folder every path is noted in the marker before its file is made; a path that would leave the
// folder is refused; finishing drops the marker, discarding drops the run's files and folders too.
TEST(OutputSink, InAFolderNotesEachPathBeforeWritingIt) {
    testing::InstallBuilder work;
    const std::filesystem::path root = work.root() / "out";
    auto sink = OutputSink::folder(root);
    ASSERT_TRUE(sink) << sink.error().text();
    ASSERT_TRUE(sink->write("gfx/maps/a.png", install::Bytes{1, 2}));
    ASSERT_TRUE(sink->write("pack.toml", "id"));
    EXPECT_EQ(read_text(root / "gfx/maps/a.png"), std::string("\x01\x02"));
#ifndef _WIN32  // on Windows the sink holds its marker open without sharing it
    EXPECT_EQ(read_text(root / ".kestrel-import-partial"), "gfx/maps/a.png\npack.toml\n");
#endif
    EXPECT_TRUE(sink->files().empty()) << "a folder sink keeps no bytes";
    // The third path starts inside the folder yet climbs one level above it; backslashes and drive
    // colons are refused on Linux too, where they are ordinary file name characters.
    for (const char* path : {"../a.png", "/etc/a.png", "gfx/../../a.png", "gfx\\a.png", "c:a.png", ""}) {
        SCOPED_TRACE(path);
        const auto refused = sink->write(path, "x");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(), root.generic_string() + "/" + path + ": not a plain relative path");
    }
    EXPECT_EQ(sink->written(), (Paths{"gfx/maps/a.png", "pack.toml"}));
    EXPECT_FALSE(std::filesystem::exists(work.root() / "a.png"));

    ASSERT_TRUE(sink->finish());
    EXPECT_FALSE(std::filesystem::exists(root / ".kestrel-import-partial"));

    auto failed = OutputSink::folder(work.root() / "failed");
    ASSERT_TRUE(failed);
    // This file bypasses write(), so discard() must leave it and the folder around it while
    // removing gfx/maps, which b.png brought in.
    work.file("failed/notes.txt", "mine");
    ASSERT_TRUE(failed->write("gfx/maps/b.png", "b"));
    failed->discard();
    EXPECT_FALSE(std::filesystem::exists(work.root() / "failed/gfx"));
    EXPECT_FALSE(std::filesystem::exists(work.root() / "failed/.kestrel-import-partial"));
    EXPECT_TRUE(std::filesystem::exists(work.root() / "failed/notes.txt"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
