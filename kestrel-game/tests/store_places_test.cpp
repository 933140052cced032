#include "kestrel/game/store/places.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrel/text/path.hpp"
#include "temp_env.hpp"

namespace kestrel::game::store {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using testing::TempDir;

// The Windows drive list runs on any system with the existence test handed in.
TEST(DriveLetterRoots, ListsTheExistingDrivesFromCToZ) {
    struct Case {
        std::set<std::string> existing;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{"C:\\"}, {"C:\\"}},
        {{"Z:\\", "D:\\", "C:\\"}, {"C:\\", "D:\\", "Z:\\"}},
        {{"A:\\", "B:\\", "E:\\"}, {"E:\\"}},  // the floppy letters are never asked for
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const auto roots = drive_letter_roots([&](const fs::path& root) {
            asked.push_back(text::path_string(root));
            return c.existing.contains(text::path_string(root));
        });
        std::vector<std::string> listed;
        for (const fs::path& root : roots)
            listed.push_back(text::path_string(root));
        EXPECT_EQ(listed, c.listed);
        ASSERT_EQ(asked.size(), 24u);
        EXPECT_EQ(asked.front(), "C:\\");
        EXPECT_EQ(asked.back(), "Z:\\");
    }
}

TEST(TypedDriveRoot, IsTheDrivesRootOnWindowsOnly) {
    const char* drives[] = {"C:", "d:", "Z:"};
    const char* others[] = {"C", "C:\\", "1:", "CD:", ":", ""};
    for (const char* typed : drives) {
        SCOPED_TRACE(typed);
#ifdef _WIN32
        EXPECT_EQ(typed_drive_root(typed), fs::path(std::string(typed) + "\\"));
#else
        EXPECT_EQ(typed_drive_root(typed), std::nullopt) << "an ordinary name on Linux";
#endif
    }
    for (const char* typed : others) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(typed_drive_root(typed), std::nullopt);
    }
}

#ifdef _WIN32
// Every drive the list names is a folder; C:\ holds the system.
TEST(DriveRoots, AreTheDriveLettersOnWindows) {
    const auto roots = drive_roots();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), fs::path("C:\\"));
}
#else
TEST(DriveRoots, StartAtTheFileSystemRootOnLinux) {
    const auto roots = drive_roots();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), fs::path("/"));
}
#endif

// A variable holding a Hangul folder comes back as that folder, in the system's own form.
TEST(EnvPath, KeepsAHangulFolder) {
    const TempDir temp;
    const fs::path folder = temp.path() / text::path_from_utf8("\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98");
    fs::create_directories(folder);
    testing::ScopedEnv env;
    env.set("KESTREL_TEST_FOLDER", folder);
    EXPECT_EQ(env_path("KESTREL_TEST_FOLDER"), folder);
    EXPECT_EQ(env_text("KESTREL_TEST_FOLDER"), text::path_text(folder));
    env.unset("KESTREL_TEST_FOLDER");
    EXPECT_EQ(env_path("KESTREL_TEST_FOLDER"), std::nullopt);
    env.set("KESTREL_TEST_FOLDER", std::string());
    EXPECT_EQ(env_text("KESTREL_TEST_FOLDER"), std::nullopt) << "an empty value counts as unset";
}

// USERPROFILE names the home folder (on Linux HOME as well, after it); a value that is no folder is passed
// over.
TEST(HomeFolder, IsTheUserProfileWhenItIsAFolder) {
    const TempDir temp;
    const fs::path profile =
        temp.path() / "Users" / text::path_from_utf8("\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98");
    fs::create_directories(profile);
    testing::ScopedEnv env;
    env.unset("HOME");
    env.set("USERPROFILE", profile);
    EXPECT_EQ(home_folder(), profile);
    env.set("USERPROFILE", temp.path() / "gone");
    EXPECT_EQ(home_folder(), std::nullopt);
    env.unset("USERPROFILE");
    EXPECT_EQ(home_folder(), std::nullopt);
}

TEST(ExecutableDir, HoldsTheRunningTestProgram) {
    const auto dir = executable_dir();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(fs::is_directory(*dir));
    EXPECT_TRUE(dir->is_absolute());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::store
