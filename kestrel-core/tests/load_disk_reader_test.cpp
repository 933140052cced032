/*
 * Calls the disk reader directly on real files and compares the bytes or errors it gives, then
 * hands it to load_pack to load a mod and its base. Files are written under root_, a temporary
 * directory that SetUp makes for each test and TearDown removes.
 */
#include "kestrel/load/disk_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "load_fixture.hpp"
#include "temp_dir.hpp"

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using namespace kestrel::load::testing;

class DiskReader : public ::testing::Test {
  protected:
    void SetUp() override { root_ = kestrel::testing::make_temp_dir("kestrel-disk"); }
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The stream does not create directories, so the parents come first. Binary mode keeps "\r\n"
    // and NUL bytes as given.
    void write(const std::string& path, const std::string& bytes) {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path, std::ios::binary) << bytes;
    }

    fs::path root_;
};

TEST_F(DiskReader, GivesTheBytesOrWhyNot) {
    write("top/pack.toml", "\xEF\xBB\xBFid = 1\r\n");
    // The explicit length keeps the byte after the NUL; a plain literal would stop at "a".
    write("top/sub/a.txt", std::string("a\0b", 3));
    fs::create_directories(root_ / "top/folder");
    const PackFileReader reader = disk_reader(root_ / "top");

    EXPECT_EQ(reader("pack.toml"), "\xEF\xBB\xBFid = 1\r\n");  // as stored: the loader drops the mark
    EXPECT_EQ(reader("sub/a.txt"), std::string("a\0b", 3));
    // A path may climb out of the pack's directory, as the parent "../base" does in the chain test
    // below.
    EXPECT_EQ(reader("../top/sub/a.txt"), std::string("a\0b", 3));

    auto missing = reader("sub/none.toml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), PackError::not_found("sub/none.toml"));
    // The error carries the path as it was asked for, so disk_error_text has to put the root in
    // front.
    EXPECT_EQ(disk_error_text(root_ / "top", missing.error()),
              (root_ / "top" / "sub/none.toml").string() + ": file not found");

    auto folder = reader("folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), PackError::message((root_ / "top" / "folder").string() + ": Is a directory"));
    // This message already holds the full path, and the text comes back unchanged.
    EXPECT_EQ(disk_error_text(root_ / "top", folder.error()), folder.error().display());
}

TEST_F(DiskReader, LoadsAChainWhoseParentLiesBesideIt) {
    PackFixture f;
    f.add_base("base");
    f.put("mod", "pack.toml", "id = \"mod\"\nname = \"Mod\"\nversion = \"1\"\nextends = \"../base\"\n");
    for (const auto& [path, text] : f.files)
        write(path, text);

    auto loaded = load_pack(disk_reader(root_ / "mod"));
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_TRUE(loaded->officers.contains("hero"));
    ASSERT_EQ(loaded->chain.size(), 2u);
    EXPECT_EQ(loaded->chain[1].dir, "../base");

    // A parent that is not there is the chain's own error, not a failure of the reader.
    fs::remove(root_ / "base/pack.toml");
    auto orphan = load_pack(disk_reader(root_ / "mod"));
    ASSERT_FALSE(orphan);
    EXPECT_TRUE(std::holds_alternative<PackError::File>(orphan.error().value)) << orphan.error().display();
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
