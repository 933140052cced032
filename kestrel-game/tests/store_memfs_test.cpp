/*
 * Checks that an in-memory file map answers paths under its installed root and lets paths outside
 * it through to a disk reader. Path normalising is tested first, since differently spelled paths
 * must reach the same entry. The fixture then gives each test its own map and fake disk. Reads go
 * through open_file and are polled for their result, and the fake disk's list of asked paths shows
 * which reads got past the map.
 */
#include "kestrel/game/store/memfs.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel::game::store {
namespace {
namespace KESTREL_UNITY_ID {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(NormalizePath, Rules) {
    // A ".." with nothing left to cancel stays in a relative path but is dropped at a root:
    // "a/b/../../../c" cancels b and a and keeps one "..", giving "../c", while "C:/../../x" stops
    // at "C:/x".
    const std::pair<const char*, const char*> cases[] = {
        {"a\\b\\..\\c", "a/c"},
        {"./x/./y", "x/y"},
        {"../../x", "../../x"},
        {"/../x", "/x"},
        {"D:\\..\\x", "D:/x"},
        {"data//base/", "data/base"},
        {"", ""},
        {"/", "/"},
        {"\\\\server\\share\\..\\x", "//server/x"},
        {"///a", "//a"},
        {"a/../..", ".."},
        {"a/b/../../../c", "../c"},
        {"C:/../../x", "C:/x"},
        {"data/original/../base/x", "data/base/x"},
        {".", ""},
    };
    for (const auto& [path, normal] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(normalize_path(path), normal);
    }
}

// A disk reader that records the paths it was asked for and answers each with its path.
struct FakeDisk {
    std::vector<std::string> asked;
    DiskReadStart start() {
        // The reader holds a pointer to this object, so the FakeDisk must outlive the readers and
        // tasks made from it.
        return [this](const std::string& path) {
            asked.push_back(path);
            return finished_read(bytes_of("disk:" + path));
        };
    }
};

ReadResult read_now(std::string_view path, FakeDisk& disk, const MemFs& fs) {
    auto task = open_file(path, {disk.start(), &fs});
    auto result = task->poll();
    EXPECT_TRUE(result.has_value());
    EXPECT_FALSE(task->poll().has_value()) << "a result is handed out once";
    // EXPECT_TRUE does not stop the helper, so an empty result becomes an error value here, and
    // the caller's comparison fails too.
    return result.value_or(std::unexpected(std::string("pending")));
}

class MemFsTest : public ::testing::Test {
  protected:
    FakeDisk disk;
    MemFs fs;
};

TEST_F(MemFsTest, NothingInstalledReadsTheDiskAsGiven) {
    EXPECT_EQ(fs.root(), std::nullopt);
    // Without a root the path reaches the disk exactly as written, not normalised.
    EXPECT_EQ(read_now("./data//x.png", disk, fs), bytes_of("disk:./data//x.png"));
    EXPECT_EQ(fs.lookup("a/../b"), MemLookup(MemDisk{"a/../b"}));
    EXPECT_FALSE(fs.insert("bgm/a.wav", bytes_of("x")));
}

TEST_F(MemFsTest, ServesFilesUnderTheRoot) {
    // The root loses its trailing slash and the second key is normalised to bgm/b.wav, which is
    // why the backslash read below finds it.
    fs.install("data/original/", {{"gfx/a.png", bytes_of("A")}, {".\\bgm//b.wav", bytes_of("B")}});
    EXPECT_EQ(fs.root(), "data/original");

    EXPECT_EQ(read_now("data/original/gfx/a.png", disk, fs), bytes_of("A"));
    EXPECT_EQ(read_now("data\\original\\bgm\\b.wav", disk, fs), bytes_of("B"));
    EXPECT_EQ(read_now("data/base/gfx/a.png", disk, fs), bytes_of("disk:data/base/gfx/a.png"));
    // The ".." leaves the root, so the disk is asked for the normalised path.
    EXPECT_EQ(read_now("data/original/../base/x", disk, fs), bytes_of("disk:data/base/x"));
    // Sharing leading letters with the root is not enough; a whole path component must match.
    EXPECT_EQ(read_now("data/originality/x", disk, fs), bytes_of("disk:data/originality/x"));
    EXPECT_EQ(read_now("data/original//gfx/none.png", disk, fs),
              ReadResult(std::unexpected(
                  std::string("data/original//gfx/none.png: not in the converted original pack"))));
    EXPECT_EQ(disk.asked,
              (std::vector<std::string>{"data/base/gfx/a.png", "data/base/x", "data/originality/x"}))
        << "a missing converted file never reaches the disk";
}

TEST_F(MemFsTest, InsertReplaceAndClear) {
    fs.install("/tmp/conv", {{"a", bytes_of("old")}});
    EXPECT_TRUE(fs.insert("a", bytes_of("new")));
    EXPECT_TRUE(fs.insert("bgm/./song.wav", bytes_of("song")));
    EXPECT_EQ(fs.lookup("/tmp/conv/a"), MemLookup(MemFound{bytes_of("new")}));
    EXPECT_EQ(fs.lookup("/tmp/conv/bgm/song.wav"), MemLookup(MemFound{bytes_of("song")}));
    EXPECT_EQ(fs.lookup("/tmp/conv/b"), MemLookup(MemMissing{}));

    // Installing replaces root and entries together, even with an empty map.
    fs.install("other", {});
    EXPECT_EQ(fs.lookup("/tmp/conv/a"), MemLookup(MemDisk{"/tmp/conv/a"})) << "the old map is gone";

    fs.clear();
    EXPECT_EQ(fs.root(), std::nullopt);
    EXPECT_FALSE(fs.insert("a", bytes_of("x")));
}

TEST_F(MemFsTest, EachMapIsItsOwnersAlone) {
    fs.install("data/original", {{"a", bytes_of("A")}});
    const MemFs other;
    EXPECT_EQ(other.root(), std::nullopt);
    EXPECT_EQ(other.lookup("data/original/a"), MemLookup(MemDisk{"data/original/a"}));
    EXPECT_EQ(read_now("data/original/a", disk, other), bytes_of("disk:data/original/a"));
    EXPECT_EQ(read_now("data/original/a", disk, fs), bytes_of("A"));
}

TEST_F(MemFsTest, OpeningWithoutAMapReadsTheDisk) {
    fs.install("data/original", {{"a", bytes_of("A")}});
    // The map is filled but not passed, so it has no say in this read.
    auto task = open_file("data/original/a", disk.start());
    EXPECT_EQ(task->poll(), ReadResult(bytes_of("disk:data/original/a")));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::store
