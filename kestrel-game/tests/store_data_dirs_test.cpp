/*
 * Checks how the data folders are chosen and how a data path becomes a list of files to try.
 * find_data_dirs settles the pack from the option, the variable or a search, in that order, and
 * adds an overlay if it has an index. The path functions then work on the resulting DataDirs:
 * candidate_data_paths lists the normal order, chain_paths_from puts the original pack first, and
 * for_original_pack derives the folders of a pack beside the current one. Tests of the search use
 * a fixture that controls environment and working directory; the others fill DataDirs by hand.
 */
#include "kestrel/game/store/data_dirs.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/game/shell/cli.hpp"
#include "kestrel/platform/log.hpp"
#include "temp_env.hpp"

namespace kestrel::game::store {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using testing::write_file;

// Runs in an empty working directory with neither data variable set.
class FindDataDirs : public ::testing::Test {
  protected:
    FindDataDirs() {
        // Settings of the machine that runs the tests would otherwise decide the result.
        env.unset("VARDENHOLM_DATA");
        env.unset("VARDENHOLM_ORIGINAL");
    }

    // Each call replaces log, so a test reads only the messages of its latest search.
    DataDirs find(const shell::CliOptions& options = {}) {
        platform::CaptureLog capture;
        DataDirs dirs = find_data_dirs(options, capture);
        log.clear();
        for (const auto& record : capture.records()) {
            EXPECT_EQ(record.target, platform::log_target::kPlatform);
            log += record.text + "\n";
        }
        return dirs;
    }

    testing::TempDir temp;
    testing::ScopedEnv env;
    // Must stay below temp: it needs the path when it is built, and members are destroyed in
    // reverse, so it goes before the folder does.
    testing::ScopedCwd cwd{temp.path()};
    std::string log;
};

// The working directory's candidate, "data" and "base" joined by the system's own separator (a "/" is
// appended to make a prefix: Windows takes both).
#ifdef _WIN32
const std::string kWorkingDirPack = "data\\base";
#else
const std::string kWorkingDirPack = "data/base";
#endif

TEST_F(FindDataDirs, SearchesBesideTheExecutableThenTheWorkingDirectory) {
    // This folder is searched first, so the test relies on there being no pack.toml beside the
    // test program.
    const fs::path beside_exe = text::executable_path().value().parent_path() / "data" / "base";
    const std::vector<std::string> searched{text::path_text(beside_exe), kWorkingDirPack};

    DataDirs dirs = find();
    // With nothing found, the last candidate is still returned, so a later failure to read has a
    // path to name.
    EXPECT_EQ(dirs.pack_prefix, kWorkingDirPack + "/") << "with no pack.toml anywhere";
    EXPECT_EQ(dirs.searched, searched);

    // An empty file will do: the search asks only whether it is there.
    write_file(temp.path() / "data" / "base" / "pack.toml", "");
    dirs = find();
    EXPECT_EQ(dirs.pack_prefix, kWorkingDirPack + "/");
    EXPECT_EQ(dirs.pack_display, kWorkingDirPack);
    EXPECT_EQ(dirs.searched, searched);
    EXPECT_TRUE(dirs.chain_dirs.empty());
    EXPECT_EQ(dirs.original_index, std::nullopt);
    EXPECT_EQ(dirs.overlay_prefix, std::nullopt);
    EXPECT_EQ(log, "");
}

TEST_F(FindDataDirs, OptionAndVariableAreTakenUntested) {
    env.set("VARDENHOLM_DATA", "");
    EXPECT_EQ(find().pack_prefix, kWorkingDirPack + "/") << "an empty variable counts as unset";

    // The folder does not exist, yet it is accepted, and searched lists it alone because no other
    // place is tried.
    env.set("VARDENHOLM_DATA", "/nowhere/pack");
    DataDirs dirs = find();
    EXPECT_EQ(dirs.pack_prefix, "/nowhere/pack/");
    EXPECT_EQ(dirs.searched, std::vector<std::string>{"/nowhere/pack"});

    // A closing backslash already counts as a separator, so no "/" is added.
    dirs = find(shell::CliOptions{{}, "mods\\mine\\", std::nullopt, false});
    EXPECT_EQ(dirs.pack_prefix, "mods\\mine\\") << "--data wins over the variable";
    EXPECT_EQ(dirs.pack_display, "mods\\mine\\");

    // Unlike an empty variable, an empty option counts as given. The prefix must stay empty, since
    // an added "/" would point at the root of the file system.
    dirs = find(shell::CliOptions{{}, "", std::nullopt, false});
    EXPECT_EQ(dirs.pack_prefix, "") << "pack files are then read relative to the working directory";
    EXPECT_EQ(dirs.searched, std::vector<std::string>{""});
}

// The title, the loading screen and the original-mode screen all go by this one answer.
TEST_F(FindDataDirs, ChosenByThePlayerWhenTheOptionOrTheVariableNamesThePack) {
    struct Case {
        const char* name;
        std::optional<std::string> option;  // --data
        const char* variable;               // VARDENHOLM_DATA, when set
        bool chosen;
    };
    const Case cases[] = {
        {"neither", std::nullopt, nullptr, false},         {"--data", "pack", nullptr, true},
        {"--data with an empty value", "", nullptr, true}, {"the variable", std::nullopt, "d", true},
        {"an empty variable", std::nullopt, "", false},    {"both", "pack", "d", true},
    };
    // A pack that the search can find shows that the flag depends on who named the pack, not on
    // whether one was found.
    write_file(temp.path() / "data" / "base" / "pack.toml", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable != nullptr) {
            env.set("VARDENHOLM_DATA", c.variable);
        } else {
            // The variable outlives a round of the loop, so the value of the case before has to be
            // removed.
            env.unset("VARDENHOLM_DATA");
        }
        const DataDirs dirs = find(shell::CliOptions{{}, c.option, std::nullopt, false});
        EXPECT_EQ(dirs.chosen_by_player, c.chosen);
    }
}

TEST_F(FindDataDirs, OverlayNeedsItsIndex) {
    const fs::path overlay = temp.path() / "extracted";
    // The folder exists, so the missing index is the only reason left for refusing it.
    fs::create_directories(overlay);
    DataDirs dirs = find(shell::CliOptions{{}, std::nullopt, overlay.string(), false});
    EXPECT_EQ(dirs.overlay_prefix, std::nullopt);
    EXPECT_EQ(
        log, "original-data overlay " + overlay.string() +
                 " ignored: it has no index.json. Create one from your own copy with `kestrel-tools original "
                 "extract <install> --out <dir>` (see docs/ORIGINAL_DATA.md)\n");

    write_file(overlay / "index.json", "{}");
    // The overlay comes in through the variable this time, where the call above used the option.
    env.set("VARDENHOLM_ORIGINAL", overlay.string());
    dirs = find();
    EXPECT_EQ(dirs.overlay_prefix, overlay.string() + "/");
    EXPECT_EQ(log, "media: original-data overlay " + overlay.string() + " (looked up before the pack)\n");
    EXPECT_EQ(candidate_data_paths(dirs, "gfx/a.png").front(), overlay.string() + "/gfx/a.png");

    // The variable still names a good overlay here, so the empty result shows that even an empty
    // option hides it.
    dirs = find(shell::CliOptions{{}, std::nullopt, "", false});
    EXPECT_EQ(dirs.overlay_prefix, std::nullopt) << "an empty --original is used, and has no index";
}

// A pack at data/mod/ with two chain links, which are relative to the pack's own folder.
// original_index is left unset, as it is before the chain is loaded.
DataDirs mod_pack() {
    DataDirs dirs = DataDirs::create("data/mod", {"data/mod"});
    dirs.chain_dirs = {"../original", "../base"};
    dirs.overlay_prefix = "ov/";
    return dirs;
}

TEST(CandidateDataPaths, OverlayPackThenChain) {
    DataDirs dirs = mod_pack();
    dirs.chain_dirs = {"../base"};
    const std::vector<std::string> expected{"ov/gfx/x.png", "data/mod/gfx/x.png",
                                            "data/mod/../base/gfx/x.png"};
    // Leading slashes are dropped however many there are, so a path cannot leave the prefix by
    // looking absolute.
    for (const char* path : {"gfx/x.png", "/gfx/x.png", "///gfx/x.png"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(candidate_data_paths(dirs, path), expected);
    }
    EXPECT_EQ(candidate_data_paths(dirs, "\\gfx").back(), "data/mod/../base/\\gfx") << "a backslash stays";

    // An empty link adds nothing, not even a separator, so it leads to the pack itself. The same
    // path is then listed twice: duplicates are kept.
    dirs.overlay_prefix.reset();
    dirs.chain_dirs = {""};
    EXPECT_EQ(candidate_data_paths(dirs, "a"), (std::vector<std::string>{"data/mod/a", "data/mod/a"}));
}

TEST(ChainPathsFrom, OriginalPackFirst) {
    DataDirs dirs = mod_pack();
    EXPECT_EQ(chain_paths_from(dirs, "x"), std::nullopt) << "before the chain is loaded";
    // The chain has two links, so only 0 and 1 are valid positions.
    dirs.original_index = 2;
    EXPECT_EQ(chain_paths_from(dirs, "x"), std::nullopt) << "a position past the chain";

    dirs.original_index = 0;
    EXPECT_EQ(
        chain_paths_from(dirs, "/x"),
        (std::vector<std::string>{"data/mod/../original/x", "data/mod/../base/x", "ov/x", "data/mod/x"}));
    // The list starts at the original pack's link and runs to the end of the chain, then come
    // overlay and pack. Links before that position are not lost but go last, here ../original.
    dirs.original_index = 1;
    EXPECT_EQ(
        chain_paths_from(dirs, "x"),
        (std::vector<std::string>{"data/mod/../base/x", "ov/x", "data/mod/x", "data/mod/../original/x"}));
}

TEST(ForOriginalPack, BesideThePack) {
    struct Case {
        const char* pack_prefix;
        std::optional<std::pair<const char*, const char*>> expected;  // pack prefix, link
    };
    // The last folder of the prefix is replaced by "original", and the link leads back to it by
    // name. The prefix is tidied first: in data/mod/../base/ the middle parts cancel, leaving
    // data/base. A root, an empty prefix and ".." have no folder name to link back to, so they
    // give nothing.
    const Case cases[] = {
        {"data/base/", std::pair{"data/original/", "../base"}},
        {"base/", std::pair{"original/", "../base"}},
        {"/srv/game/data//base/", std::pair{"/srv/game/data/original/", "../base"}},
        {"data\\base\\", std::pair{"data/original/", "../base"}},
        {"data/mod/../base/", std::pair{"data/original/", "../base"}},
        {"D:/", std::nullopt},
        {"D:\\", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"../", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack_prefix);
        DataDirs dirs;
        dirs.pack_prefix = c.pack_prefix;
        // These two are set so that the comparison below can show they are dropped: a link or
        // position of the old chain means nothing in the new pack. The overlay and the player's
        // choice carry over.
        dirs.chain_dirs = {"../core"};
        dirs.original_index = 0;
        dirs.overlay_prefix = "ov/";
        dirs.chosen_by_player = true;
        const auto found = dirs.for_original_pack("original", "원작 모드 팩");
        // Stops on a mismatch, so past the next line both found and c.expected hold a value.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found) continue;
        // Whatever is not assigned here must have its default in the result, which covers
        // chain_dirs and original_index.
        DataDirs expected;
        expected.pack_prefix = c.expected->first;
        expected.pack_display = "원작 모드 팩";
        expected.searched = {"원작 모드 팩"};
        expected.overlay_prefix = "ov/";
        expected.chosen_by_player = true;
        EXPECT_EQ(found->first, expected);
        EXPECT_EQ(found->second, c.expected->second);
    }
}

TEST(DirPrefix, EndsInASeparator) {
    // A separator is added only where neither kind is present, and an empty name stays empty. The
    // byte FF is not valid UTF-8 and comes out as EF BF BD, the replacement character U+FFFD.
    const std::pair<const char*, const char*> cases[] = {
        {"data/base", "data/base/"}, {"data/base/", "data/base/"}, {"data\\base\\", "data\\base\\"}, {"", ""},
#ifndef _WIN32  // a name that is not UTF-8 exists only on Linux: Windows names are UTF-16
        {"a\xFF", "a\xEF\xBF\xBD/"},
#endif
    };
    for (const auto& [dir, prefix] : cases) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(dir_prefix(dir), prefix);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::store
