/*
 * Tests how a pack's manifest and those of the packs it extends are read into one chain, and how
 * that chain settles which pack supplies each file. start_pack_chain parses the top manifest and
 * leaves the parent's directory as pending; the chain then grows by one pack per step, driven by
 * the synchronous reader or by a caller that fetches each text and hands it in. Only a complete
 * chain can be turned into a set of files. Most errors are compared as exact text together with
 * the manifest they name, so rewording a message breaks these tests.
 */
#include "kestrel/load/chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/load/memory_reader.hpp"

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

// Gives null for an error of another kind, so the tests assert on the pointer before they read its
// fields.
const PackError::File* as_file(const PackError& e) {
    return std::get_if<PackError::File>(&e.value);
}

// A manifest of `id` whose other keys come from `body`, written before any table.
std::string manifest(std::string_view id, std::string_view body = {}) {
    return "id = \"" + std::string(id) + "\"\nname = \"N\"\nversion = \"1\"\n" + std::string(body) + "\n";
}

// Lists all that a pack without `extends` must have. The rules are an inline table and the text
// ends with a line break, so keys that a test appends still belong to the top level of the
// manifest and not to `rules`.
constexpr std::string_view kAllFiles = R"(officers = "officers.toml"
campaign = "campaign.toml"
rules = { game = "game.toml", terrain = "terrain.toml", classes = "classes.toml", strategies = "strategies.toml", items = "items.toml" }
)";

// Tests that swap the image overwrite it from offset 11, just past `{ image = "`, so `image` must
// stay the first key of each frame. They also count on the length of the old value: 9 here and in
// the status frame, 7 in the camp frame.
constexpr std::string_view kBattleFrame =
    "{ image = \"ui/battle\", map = [0, 0, 100, 100], info = [100, 0, 50, 50], title = [100, 50, 50, 50], "
    "status = [100, 100, 50, 50] }";
constexpr std::string_view kCampFrame =
    "{ image = \"ui/camp\", view = [0, 0, 480, 270], portrait = [0, 0, 1, 1], gold = [0, 0, 1, 1], "
    "level = [0, 0, 1, 1], place = [0, 0, 1, 1], caption = [0, 0, 1, 1], clock = [0, 0, 1, 1] }";
constexpr std::string_view kStatusFrame =
    "{ image = \"ui/status\", size = [200, 100], slots = [{ icon = [0, 0, 1, 1], level = [0, 0, 1, 1], "
    "troops = [0, 0, 1, 1] }], title = [0, 0, 1, 1], portrait = [0, 0, 1, 1], name = [0, 0, 1, 1], "
    "level = [0, 0, 1, 1], lead = [0, 0, 1, 1], strength = [0, 0, 1, 1], intellect = [0, 0, 1, 1], "
    "class = [0, 0, 1, 1], info = [0, 0, 1, 1], page = [0, 0, 1, 1], pager = [0, 0, 1, 1], "
    "rest = [0, 0, 1, 1], close = [0, 0, 1, 1] }";

TEST(ResolvePackPath, Examples) {
    struct Case {
        const char* dir;
        const char* path;
        const char* resolved;
    };
    // `..` takes away the last named part and is kept where none is left, so a path can lead out
    // of the top pack: in `a/b` with `../../../..` two steps remove `b` and `a` and the other two
    // remain. A leading slash is dropped, so `/x//y/` does not become an absolute path. The empty
    // text is the top pack's own directory.
    const Case cases[] = {
        {"", "pack.toml", "pack.toml"},
        {"", "../base", "../base"},
        {"../base", "../core", "../core"},
        {"mods/a", "../../b/./c/", "b/c"},
        {"../base", "pack.toml", "../base/pack.toml"},
        {"", ".", ""},
        {"a", "..", ""},
        {"", "/x//y/", "x/y"},
        {"../..", "../x", "../../../x"},
        {"a/b", "../../../..", "../.."},
        {"./a/", "./b/../c", "a/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " + " + c.path);
        EXPECT_EQ(resolve_pack_path(c.dir, c.path), c.resolved);
    }
}

TEST(StartPackChain, TopPackAndPendingParent) {
    auto chain = start_pack_chain(manifest("top", "extends = \"../base\""));
    ASSERT_TRUE(chain.has_value()) << chain.error().display();
    ASSERT_EQ(chain->packs.size(), 1u);
    EXPECT_EQ(chain->packs[0].dir, "");
    EXPECT_EQ(chain->packs[0].manifest.id, "top");
    EXPECT_EQ(chain->pending_parent, "../base");
    EXPECT_EQ(resolve_pack_path(*chain->pending_parent, "pack.toml"), "../base/pack.toml");

    // A byte order mark is skipped: the chain equals the one read without it.
    auto with_bom = start_pack_chain("\xEF\xBB\xBF" + manifest("top", "extends = \"../base\""));
    ASSERT_TRUE(with_bom.has_value());
    EXPECT_EQ(*with_bom, *chain);

    // Without `extends` nothing is pending, so one manifest makes a complete chain.
    auto alone = start_pack_chain(manifest("top", kAllFiles));
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(alone->complete());
}

TEST(StartPackChain, ManifestErrors) {
    // Listed files and `extends` follow different rules. A listed file may not contain `..` even
    // where the path would stay inside the pack, as `a/../b.toml` would, while `extends` may lead
    // out of it.
    const std::string relative = "must be relative to the pack directory, use `/` and not contain `..`";
    const std::string extends_form =
        "must be a directory relative to this pack, using `/` (for example `../base`)";
    struct Case {
        std::string body;
        std::string message;
    };
    // The backslashes are escaped once for C++ and once for TOML, so four in the source are one in
    // the path. Each canvas lies one pixel outside a single limit, which shows that both sides and
    // both ends are checked. `.` and `a/..` have a valid form but resolve to the empty text, the
    // top pack itself, and so fail as a pack that extends itself.
    const Case cases[] = {
        {"rules = { game = \"../rules.toml\" }", "path `../rules.toml` " + relative},
        {"rules = { game = \"/rules.toml\" }", "path `/rules.toml` " + relative},
        {"rules = { game = \"d:rules.toml\" }", "path `d:rules.toml` " + relative},
        {"rules = { game = \"rules\\\\game.toml\" }", "path `rules\\game.toml` " + relative},
        {"rules = { game = \"  \" }", "path `  ` " + relative},
        {"officers = \"\"", "path `` " + relative},
        {"battles = [\"a/../b.toml\"]", "path `a/../b.toml` " + relative},
        {"maps = [\"m.toml\", \"ok.toml\", \"m.toml\"]", "file `m.toml` is listed more than once"},
        {"officers = \"o.toml\"\nbattles = [\"o.toml\"]", "file `o.toml` is listed more than once"},
        // The path checks come before the extends check.
        {"extends = \"/base\"\nmaps = [\"..\"]", "path `..` " + relative},
        {"extends = \"\"", "extends `` " + extends_form},
        {"extends = \" \"", "extends ` ` " + extends_form},
        {"extends = \"/base\"", "extends `/base` " + extends_form},
        {"extends = \"c:/base\"", "extends `c:/base` " + extends_form},
        {"extends = \"..\\\\base\"", "extends `..\\base` " + extends_form},
        {"presentation = { canvas = [1281, 800] }",
         "presentation.canvas [1281, 800] must be between [480, 270] and [1280, 800]"},
        {"presentation = { canvas = [480, 269] }",
         "presentation.canvas [480, 269] must be between [480, 270] and [1280, 800]"},
        {"presentation = { canvas = [479, 270] }",
         "presentation.canvas [479, 270] must be between [480, 270] and [1280, 800]"},
        {"presentation = { canvas = [640, 801] }",
         "presentation.canvas [640, 801] must be between [480, 270] and [1280, 800]"},
        {"presentation = { battle_frame = " + std::string(kBattleFrame).replace(11, 9, "ui/frame.png") + " }",
         "presentation.battle_frame.image `ui/frame.png` is not a media key"},
        {"presentation = { camp_frame = " + std::string(kCampFrame).replace(11, 7, "ui//camp") + " }",
         "presentation.camp_frame.image `ui//camp` is not a media key"},
        {"presentation = { status_frame = " + std::string(kStatusFrame).replace(11, 9, "") + " }",
         "presentation.status_frame.image `` is not a media key"},
        {"extends = \".\"",
         "extends the top pack's own directory, which is already part of this chain: a pack cannot extend "
         "itself, directly or through other packs"},
        {"extends = \"a/..\"",
         "extends the top pack's own directory, which is already part of this chain: a pack cannot extend "
         "itself, directly or through other packs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = start_pack_chain(manifest("top", c.body));
        ASSERT_FALSE(r.has_value());
        ASSERT_NE(as_file(r.error()), nullptr) << r.error().display();
        EXPECT_EQ(as_file(r.error())->file, "pack.toml");
        EXPECT_EQ(as_file(r.error())->message, c.message);
    }
}

TEST(StartPackChain, AcceptedForms) {
    // The three frames are accepted as they stand, so in the refused cases above the swapped image
    // is the only fault.
    const std::string frames = "presentation = { battle_frame = " + std::string(kBattleFrame) +
                               ", camp_frame = " + std::string(kCampFrame) +
                               ", status_frame = " + std::string(kStatusFrame) + " }";
    // Both corners of the canvas range are allowed, and `a..b` is a plain directory name, not a
    // step up. `m.toml` beside `./m.toml` passes because one manifest's entries are compared as
    // written; read_rules_files compares resolved paths and refuses the same pair later.
    for (const std::string& body : std::vector<std::string>{
             "rules = { game = \"./rules/game.toml\" }", "extends = \"../../x/./base/\"",
             "presentation = { canvas = [1280, 800] }", "presentation = { canvas = [480, 270] }",
             "maps = [\"m.toml\", \"./m.toml\"]", "battles = [\"a..b/c.toml\"]", frames}) {
        SCOPED_TRACE(body);
        auto r = start_pack_chain(manifest("top", body));
        EXPECT_TRUE(r.has_value()) << r.error().display();
    }
}

TEST(StartPackChain, TomlErrorNamesTheManifest) {
    // Columns count from 1, so the 3 in `name = 3` stands at column 8. Only the start of the
    // message is compared, which leaves the rest of the parser's wording free to change.
    auto r = start_pack_chain("id = \"top\"\nname = 3\n");
    ASSERT_FALSE(r.has_value());
    ASSERT_NE(as_file(r.error()), nullptr);
    EXPECT_EQ(as_file(r.error())->file, "pack.toml");
    EXPECT_TRUE(as_file(r.error())->message.starts_with("TOML parse error at line 2, column 8\n"))
        << as_file(r.error())->message;
}

// Packs in memory, read through the synchronous driver.
struct ChainFiles {
    MemoryFiles files;
    // Stores the text under the resolved path that the driver will ask for, so directory `p1`
    // becomes `p1/pack.toml` and the empty one `pack.toml`. Putting the same directory again
    // replaces its manifest.
    void put(std::string_view dir, std::string text) {
        files[resolve_pack_path(dir, "pack.toml")] = std::move(text);
    }
    std::expected<PackChain, PackError> read() const { return read_pack_chain_sync(memory_reader(files)); }
    // An error of the chain is passed on as it is, so a failure can come from either step; the
    // tests compare the whole error to tell which.
    std::expected<PackFiles, PackError> rules() const {
        auto chain = read();
        if (!chain) return std::unexpected(chain.error());
        return read_rules_files(*chain);
    }
};

// Returns void because the fatal assertions need it. They leave only this function, so the calling
// test runs on after a failure here.
void expect_chain_error(const std::expected<PackChain, PackError>& r, std::string_view file,
                        std::string_view message) {
    ASSERT_FALSE(r.has_value());
    ASSERT_NE(as_file(r.error()), nullptr) << r.error().display();
    EXPECT_EQ(as_file(r.error())->file, file);
    EXPECT_EQ(as_file(r.error())->message, message);
}

TEST(ReadPackChainSync, ReadsFourPacks) {
    // `extends` is relative to the pack that writes it, so p1 reaches its neighbour with `../p2`.
    // The chain holds directories relative to the top pack, without the closing slash of `../p3/`.
    ChainFiles c;
    c.put("", manifest("top", "extends = \"p1\""));
    c.put("p1", manifest("one", "extends = \"../p2\""));
    c.put("p2", manifest("two", "extends = \"../p3/\""));
    c.put("p3", manifest("three", kAllFiles));
    auto chain = c.read();
    ASSERT_TRUE(chain.has_value()) << chain.error().display();
    std::vector<std::string> dirs;
    for (const auto& p : chain->packs)
        dirs.push_back(p.dir);
    EXPECT_EQ(dirs, (std::vector<std::string>{"", "p1", "p2", "p3"}));
    EXPECT_TRUE(chain->complete());

    // p4 was never put, yet the message is about the limit: the chain is refused before anyone
    // tries to read a fifth pack.
    c.put("p3", manifest("three", "extends = \"../p4\""));
    expect_chain_error(c.read(), "p3/pack.toml",
                       "extends `p4`, but a chain holds at most 4 packs (a pack and 3 packs it extends)");
    // Leading back into the chain is reported as such, even from the fourth pack.
    c.put("p3", manifest("three", "extends = \"../p1\""));
    expect_chain_error(
        c.read(), "p3/pack.toml",
        "extends `p1`, which is already part of this chain: a pack cannot extend itself, directly "
        "or through other packs");
}

TEST(ReadPackChainSync, ChainErrors) {
    const std::string cannot_extend = "a pack cannot extend itself, directly or through other packs";
    {
        // The two directories differ, so the second manifest is read and then refused for its id.
        // The error names the manifest read last, and its message the one that had the id first.
        ChainFiles c;
        c.put("", manifest("base", "extends = \"../base\""));
        c.put("../base", manifest("base", kAllFiles));
        expect_chain_error(
            c.read(), "../base/pack.toml",
            "pack id `base` is also the id of pack.toml: the packs of a chain need distinct ids, "
            "and " +
                cannot_extend);
    }
    {
        // From `sub`, `..` resolves to the empty text. There is no path to quote, so the message
        // describes the directory in words.
        ChainFiles c;
        c.put("", manifest("top", "extends = \"sub\""));
        c.put("sub", manifest("sub", "extends = \"..\""));
        expect_chain_error(
            c.read(), "sub/pack.toml",
            "extends the top pack's own directory, which is already part of this chain: " + cannot_extend);
    }
    {
        // `.` is taken from the pack that writes it, so here it means `../base` and not the top
        // pack.
        ChainFiles c;
        c.put("", manifest("top", "extends = \"../base\""));
        c.put("../base", manifest("base", "extends = \".\""));
        expect_chain_error(c.read(), "../base/pack.toml",
                           "extends `../base`, which is already part of this chain: " + cannot_extend);
    }
    {
        // Directories are compared as texts: the top pack reached again under another name is read again
        // and then refused for its id.
        ChainFiles c;
        c.put("", manifest("top", "extends = \"../base\""));
        c.put("../base", manifest("base", "extends = \"../top\""));
        c.put("../top", manifest("top", "extends = \"../base\""));
        expect_chain_error(
            c.read(), "../top/pack.toml",
            "pack id `top` is also the id of pack.toml: the packs of a chain need distinct ids, and " +
                cannot_extend);
    }
    {
        // A missing parent is reported at the manifest that extends it, with the path that was
        // tried.
        ChainFiles c;
        c.put("", manifest("top", "extends = \"../base\""));
        expect_chain_error(c.read(), "pack.toml",
                           "extends `../base`, but ../base/pack.toml cannot be read: file not found");
    }
    {
        // No pack extends the top one, so its absence stays a plain not-found error.
        ChainFiles c;
        auto r = c.read();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), PackError::not_found("pack.toml"));
    }
}

TEST(ReadPackChainSync, HostErrorsPassThrough) {
    MemoryFiles files{{"pack.toml", manifest("top", "extends = \"../base\"")}};
    auto inner = memory_reader(files);
    // Refuses only the parent, so the chain gets past its first step. The reader's file error must
    // come back unchanged, whereas a not-found error for a parent is reworded to name the pack
    // that extends it.
    PackFileReader reader = [&](std::string_view path) -> std::expected<std::string, PackError> {
        if (path == "../base/pack.toml")
            return std::unexpected(PackError::file("../base/pack.toml", "denied"));
        return inner(path);
    };
    auto r = read_pack_chain_sync(reader);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), PackError::file("../base/pack.toml", "denied"));
}

TEST(PackChain, AsynchronousDriverGivesTheSameChain) {
    ChainFiles c;
    c.put("",
          "\xEF\xBB\xBF" + manifest("top", "extends = \"../mid\"\npresentation = { canvas = [640, 360] }"));
    c.put("../mid", manifest("mid", "extends = \"../base\"\npresentation = { battle_frame = " +
                                        std::string(kBattleFrame) + " }"));
    c.put("../base", manifest("base", std::string(kAllFiles) + "battles = [\"b.toml\"]"));
    auto sync = c.read();
    ASSERT_TRUE(sync.has_value()) << sync.error().display();

    // From here the test does by hand what the synchronous driver does: resolve the pending
    // parent, fetch its text and hand it in. The top text still starts with its byte order mark,
    // so both ways have to skip it.
    auto chain = start_pack_chain(c.files.at("pack.toml"));
    ASSERT_TRUE(chain.has_value());
    std::vector<std::string> fetched;
    // Each successful step either names the next parent or clears pending_parent, which ends the
    // loop.
    while (chain->pending_parent) {
        fetched.push_back(resolve_pack_path(*chain->pending_parent, "pack.toml"));
        ASSERT_TRUE(provide_parent_manifest(*chain, c.files.at(fetched.back())).has_value());
    }
    EXPECT_EQ(fetched, (std::vector<std::string>{"../mid/pack.toml", "../base/pack.toml"}));
    EXPECT_EQ(*chain, *sync);
    // The image of a frame belongs to the pack that wrote it, here the middle one, so that pack's
    // directory is kept beside the frame.
    EXPECT_EQ(chain->battle_frame_dir, "../mid");

    // A text handed in when nothing is pending is refused, and the finished chain stays as it was.
    auto again = provide_parent_manifest(*chain, manifest("more"));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(),
              PackError::message("the pack chain is complete; no parent pack.toml was requested"));
    EXPECT_EQ(*chain, *sync);
}

TEST(PackChain, FailedStepLeavesTheChainUnchanged) {
    auto chain = start_pack_chain(manifest("top", "extends = \"../base\""));
    ASSERT_TRUE(chain.has_value());
    const PackChain before = *chain;
    // The four texts fail at different points: an id already in the chain, a canvas below the
    // minimum, a pack that extends itself and a text that is not TOML. After each one `../base`
    // must still be pending, so that a caller can try again; the loop itself relies on this by
    // using one chain for all four.
    for (std::string text : {manifest("top"), manifest("base", "presentation = { canvas = [1, 1] }"),
                             manifest("base", "extends = \"../base\""), std::string("id = ")}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(provide_parent_manifest(*chain, text).has_value());
        EXPECT_EQ(*chain, before);
    }
}

TEST(PackChain, ParentManifestUnreadable) {
    auto chain = start_pack_chain(manifest("top", "extends = \"./../base\""));
    ASSERT_TRUE(chain.has_value());
    // The message quotes `extends` as the manifest wrote it but names the file by its resolved
    // path.
    EXPECT_EQ(parent_manifest_unreadable(*chain, "disk on fire"),
              PackError::file("pack.toml",
                              "extends `./../base`, but ../base/pack.toml cannot be read: disk on fire"));
    auto done = start_pack_chain(manifest("top", kAllFiles));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(parent_manifest_unreadable(*done, "oops"),
              PackError::message("a parent pack.toml could not be read, but none was pending: oops"));
    // A chain without packs has no manifest to name, so it gets the same plain message as a
    // complete one.
    EXPECT_EQ(parent_manifest_unreadable(PackChain{}, "oops"),
              PackError::message("a parent pack.toml could not be read, but none was pending: oops"));
}

TEST(PackChain, NearestPackWinsEachPresentationKey) {
    ChainFiles c;
    c.put("", manifest("top", "extends = \"../base\"\npresentation = { canvas = [480, 270] }"));
    c.put("../base",
          manifest("base", std::string(kAllFiles) + "presentation = { canvas = [1280, 800], battle_frame = " +
                               std::string(kBattleFrame) + " }"));
    auto chain = c.read();
    ASSERT_TRUE(chain.has_value()) << chain.error().display();
    // The top pack writes the default canvas, which still hides the base pack's.
    EXPECT_EQ(chain->canvas, (pack::SizePair{480, 270}));
    ASSERT_TRUE(chain->battle_frame.has_value());
    EXPECT_EQ(chain->battle_frame->image, "ui/battle");
    EXPECT_EQ(chain->battle_frame_dir, "../base");
    EXPECT_FALSE(chain->camp_frame.has_value());

    // Each key is settled on its own: the canvas comes from the top pack and the battle frame from
    // the base, while frames that no pack writes stay empty.
    auto p = merged_presentation(*chain);
    EXPECT_EQ(p.canvas, (pack::SizePair{480, 270}));
    EXPECT_EQ(p.battle_frame, chain->battle_frame);
    EXPECT_FALSE(p.camp_frame || p.status_frame);
    // With no pack to set a canvas, the default is used.
    EXPECT_EQ(merged_presentation(PackChain{}).canvas, pack::kDefaultCanvas);
}

TEST(ReadRulesFiles, NearestPackSuppliesSingleFilesListsJoinFromTheBase) {
    ChainFiles c;
    c.put("", manifest("top",
                       "extends = \"../base\"\nbattles = [\"b.toml\"]\nrules = { game = \"my_game.toml\" }"));
    c.put("../base", manifest("base", "battles = [\"a.toml\", \"c.toml\"]\ndramas = [\"d.txt\"]\n" +
                                          std::string(kAllFiles)));
    auto chain = c.read();
    ASSERT_TRUE(chain.has_value()) << chain.error().display();
    auto files = read_rules_files(*chain);
    ASSERT_TRUE(files.has_value()) << files.error().display();
    // For a single file the nearest pack that lists it wins, so the base's `game.toml` is hidden
    // while its terrain file is still used. Lists are joined from the base upwards, which puts the
    // top pack's `b.toml` after `a.toml` and `c.toml`. A reference keeps its pack's directory
    // apart from the path.
    EXPECT_EQ(files->game, (PackFileRef{"", "my_game.toml"}));
    EXPECT_EQ(files->terrain, (PackFileRef{"../base", "terrain.toml"}));
    EXPECT_EQ(files->battles,
              (std::vector<PackFileRef>{{"../base", "a.toml"}, {"../base", "c.toml"}, {"", "b.toml"}}));
    // The order is fixed: the five rules files, officers, campaign, then the battles and the
    // drama. A hidden file such as `../base/game.toml` does not appear, so it need not be fetched.
    auto listed = list_pack_files(*files);
    std::vector<std::string> resolved;
    for (const auto& f : listed)
        resolved.push_back(resolve_pack_path(f.dir, f.path));
    EXPECT_EQ(resolved,
              (std::vector<std::string>{"my_game.toml", "../base/terrain.toml", "../base/classes.toml",
                                        "../base/strategies.toml", "../base/items.toml",
                                        "../base/officers.toml", "../base/campaign.toml", "../base/a.toml",
                                        "../base/c.toml", "b.toml", "../base/d.txt"}));
}

TEST(ReadRulesFiles, Errors) {
    {
        // An unread parent might still supply the files the top pack lacks, so the incomplete
        // chain is reported and not the missing files.
        auto chain = start_pack_chain(manifest("top", "extends = \"../base\""));
        ASSERT_TRUE(chain.has_value());
        auto r = read_rules_files(*chain);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(),
                  PackError::message("the pack chain is incomplete: ../base/pack.toml has not been read"));
    }
    // 27 is the length of the campaign line with its line break, so the remaining keys still
    // parse. If that line changes in kAllFiles, the search finds nothing and replace throws, or
    // the count no longer fits.
    std::string no_campaign(kAllFiles);
    no_campaign.replace(no_campaign.find("campaign = \"campaign.toml\"\n"), 27, "");
    {
        auto chain = start_pack_chain(manifest("top", no_campaign));
        ASSERT_TRUE(chain.has_value());
        auto r = read_rules_files(*chain);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(),
                  PackError::file("pack.toml",
                                  "`campaign` is missing: a pack without `extends` must list all five rules "
                                  "files, `officers` and `campaign`"));
    }
    {
        // The base lacks the file, but the error names the top manifest, since any pack of the
        // chain could have listed it. The wording differs from that for a pack standing alone.
        ChainFiles c;
        c.put("", manifest("top", "extends = \"../base\""));
        c.put("../base", manifest("base", no_campaign));
        auto r = c.rules();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(),
                  PackError::file("pack.toml",
                                  "`campaign` is listed neither here nor in any pack this one extends"));
    }
    {
        ChainFiles c;
        c.put("", manifest("top", std::string(kAllFiles) + "maps = [\"m.toml\", \"./m.toml\"]"));
        auto r = c.rules();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(),
                  PackError::file("pack.toml", "file `m.toml` is listed more than once in the pack chain"));
    }
    {
        // The two entries differ as written and name one file only once each is resolved against
        // its own pack: `base/m.toml` from the top and `m.toml` from `base`. The error falls on
        // the top pack and shows the resolved path.
        ChainFiles c;
        c.put("", manifest("top", "extends = \"base\"\nmaps = [\"base/m.toml\"]"));
        c.put("base", manifest("base", std::string(kAllFiles) + "maps = [\"m.toml\"]"));
        auto r = c.rules();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(
            r.error(),
            PackError::file("pack.toml", "file `base/m.toml` is listed more than once in the pack chain"));
    }
}

TEST(PackError, DisplayText) {
    // A not-found or file error is shown as the file name and a fixed Korean text, with the detail
    // of a file error in parentheses. A plain message is shown unchanged.
    EXPECT_EQ(PackError::not_found("../base/pack.toml").display(), "../base/pack.toml: 파일이 없습니다");
    EXPECT_EQ(PackError::file("pack.toml", "bad").display(), "pack.toml: 내용을 읽을 수 없습니다 (bad)");
    EXPECT_EQ(PackError::message("as is").display(), "as is");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
