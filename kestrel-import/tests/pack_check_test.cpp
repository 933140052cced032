/*
 * Tests three parts of checking a converted pack: joining paths by text alone, judging the stored
 * manifest against the pack it extends, and fingerprinting that pack. They meet in the manifest,
 * which records the base pack's fingerprint; the check reports nothing while that still matches. A
 * notice asks for a new conversion, whereas an error means that the manifest or its base could not
 * be used. The StoredPack tests work on disk, the fingerprint tests on files in memory.
 */
#include "kestrel/import/pack/check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "load_fixture.hpp"
#include "support/install_builder.hpp"

namespace kestrel::import::pack {

// gtest finds this by argument-dependent lookup, which does not search the unnamed namespace
// below, so it has to stand outside it.
void PrintTo(const PackProblem& p, std::ostream* os) {
    *os << (p.kind == PackProblem::Kind::notice ? "notice: " : "error: ") << p.text;
}

namespace {
namespace KESTREL_UNITY_ID {

using load::testing::PackFixture;
using Kind = PackProblem::Kind;

constexpr std::string_view kAdvice =
    "convert it again (`kestrel-tools original pack <install> --out <folder>` "
    "with the `--base` it was written with)";

TEST(JoinLexically, FoldsTheCandidateOntoTheBase) {
    struct Case {
        std::string_view base, candidate;
        PathStyle style;
        std::string_view joined;
    };
    const PathStyle posix = PathStyle::posix, windows = PathStyle::windows;
    // Each ".." removes the last plain name, and those with no name left are kept: "a" with
    // "../.." loses "a" to the first and gives "..". A root does not swallow them either, as "/.."
    // shows. In posix style "D:" is an ordinary name; in windows style it is a prefix, and the
    // result is written with backslashes.
    const Case cases[] = {
        {"D:/games/data", "../orig", posix, "D:/games/orig"},
        {"D:/games/data", "../orig", windows, "D:\\games\\orig"},
        {"data/base/", "./orig/./x", posix, "data/base/orig/x"},
        {"data/base", "", posix, "data/base"},
        {"", "..", posix, ".."},
        {"a", "../..", posix, ".."},
        {"../x", "../..", posix, "../.."},
        {"data", "..\\orig", posix, "orig"},  // both separators, whatever the platform
        {"/srv/data", "/abs/p", posix, "/abs/p"},
        {"/", "..", posix, "/.."},
        {"D:/games/data", "E:x", windows, "E:x"},       // a prefix replaces everything
        {"D:/games/data", "/top", windows, "D:\\top"},  // a root keeps the prefix
        {"D:/games/data", "\\\\srv\\share\\packs", windows, "\\\\srv\\share\\packs"},
        {"//srv/share/a", "/b", windows, "\\\\srv\\share\\b"},
        {"C:", "..", windows, "C:.."},
        {"C:/", "..", windows, "C:\\.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.candidate));
        EXPECT_EQ(join_lexically(c.base, c.candidate, c.style), c.joined);
    }
}

// A base pack in "base" beside the converted pack's folder "original".
class StoredPack : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture_.add_base("base");
        for (const auto& [path, text] : fixture_.files)
            disk_.file(path, text);
        disk_.folder("original");
    }

    std::filesystem::path base() const { return disk_.root() / "base"; }
    std::filesystem::path original() const { return disk_.root() / "original"; }
    std::string manifest_path() const { return (original() / "original-pack.json").string(); }

    // Reads the base from disk as it is at the time of the call, so a test must take it before
    // editing the base.
    std::string fingerprint() const {
        const load::PackFileReader reader = load::disk_reader(base());
        auto pack = load::load_pack(reader);
        EXPECT_TRUE(pack) << pack.error().display();
        auto fp = base_pack_fingerprint(*pack, reader);
        EXPECT_TRUE(fp) << fp.error().display();
        return fp.value_or("");
    }

    void store(std::string_view json) { disk_.file("original/original-pack.json", json); }
    std::optional<PackProblem> check() const { return check_original_pack_manifest(original()); }

    PackFixture fixture_;
    testing::InstallBuilder disk_;
};

// fingerprint_member goes in as raw JSON, so it must be empty or start with a comma. The default
// version is the one the check accepts.
std::string index_json(std::string_view extends, std::string_view fingerprint_member, int version = 23) {
    return R"({"format": "vardenholm-original-pack", "format_version": )" + std::to_string(version) +
           R"(, "extends": ")" + std::string(extends) + "\"" + std::string(fingerprint_member) + "}";
}

TEST_F(StoredPack, EveryOutcome) {
    const std::string fp = fingerprint();
    // Keeps its ".." because the error message shows the extends path joined but not folded.
    const std::string nowhere = (original() / "../nowhere").string();
    struct Case {
        std::string_view name;
        std::string json;
        std::optional<PackProblem> outcome;
    };
    const std::string written_by_22 =
        "written by another version of the converter (pack format 22, this one "
        "writes 23): " +
        std::string(kAdvice);
    // The cases also fix the order of the checks. Parsing comes first, so a repeated field is an
    // error even in a file of format "x". A file of another kind is then ignored, whatever its
    // version. The version is judged before the base is loaded, so format 22 with a missing base
    // is just a notice. Columns count from 1: the object with "../base" has 82 characters, and
    // after a space the stray x is at 84.
    const Case cases[] = {
        {"current", index_json("../base", R"(, "base_fingerprint": ")" + fp + "\""), std::nullopt},
        {"another kind of file",
         R"({"format": "Vardenholm-Original-Pack", "format_version": 1, "extends": ""})", std::nullopt},
        {"not JSON", "format = 23",
         PackProblem{Kind::error, manifest_path() + ": expected ident at line 1 column 2"}},
        {"no extends", R"({"format": "vardenholm-original-pack", "format_version": 23})",
         PackProblem{Kind::error, manifest_path() + ": missing field `extends`"}},
        {"a field twice", R"({"format": "x", "format": "x", "format_version": 23, "extends": ""})",
         PackProblem{Kind::error, manifest_path() + ": duplicate field `format` at line 1 column 17"}},
        {"text after the object", index_json("../base", "") + " x",
         PackProblem{Kind::error, manifest_path() + ": trailing characters at line 1 column 84"}},
        {"another format, no base", index_json("../nowhere", "", 22),
         PackProblem{Kind::notice, written_by_22}},
        {"no base pack", index_json("../nowhere", ""),
         PackProblem{Kind::error, "cannot load the pack it extends (" + nowhere +
                                      "): " + (original() / "../nowhere" / "pack.toml").string() +
                                      ": file not found"}},
        {"no fingerprint", index_json("../base", ""),
         PackProblem{Kind::notice,
                     "written without a record of the pack it extends: " + std::string(kAdvice)}},
        {"a null fingerprint", index_json("../base", R"(, "base_fingerprint": null)"),
         PackProblem{Kind::notice,
                     "written without a record of the pack it extends: " + std::string(kAdvice)}},
        {"another fingerprint",
         index_json("../base", R"(, "base_fingerprint": ")" + std::string(64, '0') + "\""),
         PackProblem{Kind::notice,
                     "the pack it extends (../base) changed after it was written, and its copies of "
                     "that pack's rules hide the changes: " +
                         std::string(kAdvice)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.json);
        EXPECT_EQ(check(), c.outcome);
    }
}

TEST_F(StoredPack, NoManifestOrOneThatCannotBeRead) {
    EXPECT_EQ(check(), std::nullopt);
    // A folder in the manifest's place exists but cannot be read as a file, which is an error,
    // while a missing manifest is no problem at all.
    disk_.folder("original/original-pack.json");
    const auto outcome = check();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::error);
    EXPECT_EQ(outcome->text, manifest_path() + ": Is a directory");
}

TEST_F(StoredPack, TheWholeManifestAsTheConverterWritesIt) {
    OriginalPackManifest m;
    m.extends = "../base";
    m.base_fingerprint = fingerprint();
    m.assets["maps"].summary = "2 maps";
    m.files = {"pack.toml"};
    auto text = manifest_text(m);
    ASSERT_TRUE(text);
    // substr(1) drops the opening brace, which puts an unknown key with a nested value ahead of
    // the converter's own members. The check has to skip it.
    store(R"({"future_key": [1, {"x": null}], )" + text->substr(1));
    EXPECT_EQ(check(), std::nullopt);

    // Found from the data folder; the folder is given back as joined.
    EXPECT_EQ(find_original_pack_at((disk_.root() / "data").string(), "../original", kNativePathStyle),
              std::nullopt);
    // Changes the base's fingerprint while the manifest keeps the old one. The "data" folder is
    // not created in this test, so "../original" is found by folding the text, not by walking the
    // disk.
    disk_.file("base/rules/items.toml", load::testing::item_entry("sword", "Blade"));
    const auto found =
        find_original_pack_at((disk_.root() / "data").string(), "../original", kNativePathStyle);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, original().string());
    EXPECT_EQ(found->problem.kind, Kind::notice);
}

// A chain of "mod" (the top pack, at "") over a parent in `parent_dir`, in memory.
PackFixture chain_over(std::string_view parent_dir) {
    // parent_dir is both where the parent's files are put and the extends value, which agree
    // because the top pack sits at "".
    PackFixture f;
    f.add_base(parent_dir);
    f.put("", "pack.toml",
          "id = \"mod\"\nname = \"Mod\"\nversion = \"1\"\nextends = \"" + std::string(parent_dir) + "\"\n");
    return f;
}

std::string fingerprint_of(const PackFixture& f) {
    auto pack = f.load();
    EXPECT_TRUE(pack) << pack.error().display();
    auto fp = base_pack_fingerprint(*pack, f.reader());
    EXPECT_TRUE(fp) << fp.error().display();
    return fp.value_or("");
}

TEST(BasePackFingerprint, FollowsTheListedFilesAndTheLayout) {
    const std::string before = fingerprint_of(chain_over("../base"));
    EXPECT_EQ(before.size(), 64u);

    struct Case {
        std::string_view change;
        void (*apply)(PackFixture&);
        bool changes;
    };
    // Only files that the packs list count, so an extra rules/notes.toml in the base's folder
    // leaves the fingerprint as it was.
    const Case cases[] = {
        {"an unlisted file", [](PackFixture& f) { f.put("../base", "rules/notes.toml", "x = 1\n"); }, false},
        {"a rules file edited",
         [](PackFixture& f) {
             f.put("../base", "rules/items.toml", load::testing::item_entry("sword", "Blade"));
         },
         true},
        {"the top pack.toml edited", [](PackFixture& f) { f.files["pack.toml"] += "description = \"x\"\n"; },
         true},
        {"a listed file renamed",
         [](PackFixture& f) {
             // The copy must come before the erase. The listing is changed as well, since it would
             // otherwise name a file that is gone; 16 is the length of "dramas/intro.txt".
             f.put("../base", "dramas/intro2.txt", f.files.at("../base/dramas/intro.txt"));
             f.files.erase("../base/dramas/intro.txt");
             std::string& manifest = f.files.at("../base/pack.toml");
             manifest.replace(manifest.find("dramas/intro.txt"), 16, "dramas/intro2.txt");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        PackFixture f = chain_over("../base");
        c.apply(f);
        EXPECT_EQ(fingerprint_of(f) != before, c.changes);
    }
    // The same parent in another directory.
    EXPECT_NE(fingerprint_of(chain_over("../elsewhere")), before);
}

TEST(BasePackFingerprint, HashesEachPathOnceInByteOrder) {
    load::LoadedPack pack;
    // The top pack at "" and its parent at "../b". Each chain entry brings its own pack.toml into
    // the hash, though no member of files names it.
    pack.chain = {{"", {}}, {"../b", {}}};
    pack.files.game = {"", "z.toml"};
    pack.files.terrain = {"../b", "t.toml"};
    // Directory and path are joined and folded: in "../b/../b/t.toml" the second ".." removes the
    // first b, which leaves "../b/t.toml".
    pack.files.classes = {"../b", "../b/t.toml"};  // the same file as the terrain
    // The strategies and items share one empty file. It is hashed once, and its path counts even
    // though it has no bytes.
    pack.files.strategies = {"", "s.toml"};
    pack.files.items = {"", "s.toml"};
    pack.files.officers = {"", "o.toml"};
    pack.files.campaign = {"../b", "c.toml"};
    const load::MemoryFiles files = {{"pack.toml", "P"},   {"../b/pack.toml", "Q"}, {"z.toml", "Z"},
                                     {"../b/t.toml", "T"}, {"s.toml", ""},          {"o.toml", "O"},
                                     {"../b/c.toml", "C"}};
    // Each record is path, NUL, bytes, NUL, so the border between name and content is part of the
    // hash. The first one is "../b/c.toml", NUL, "C", NUL.
    std::string buffer;
    for (const auto& [path, bytes] : files)  // the map's order is the byte order of the paths
        buffer += path + '\0' + bytes + '\0';
    auto fp = base_pack_fingerprint(pack, load::memory_reader(files));
    ASSERT_TRUE(fp);
    EXPECT_EQ(*fp, install::sha256_hex(
                       std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size())));

    // A listed file that is gone must give an error naming it, not a hash of the remaining files.
    load::MemoryFiles fewer = files;
    fewer.erase("o.toml");
    EXPECT_EQ(base_pack_fingerprint(pack, load::memory_reader(fewer)),
              std::unexpected(load::PackError::not_found("o.toml")));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
