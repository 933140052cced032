// The conversions into a folder: which output folders are refused and which earlier runs replaced, a run
// cut off part-way, and what the pack and the overlay folders hold.

#include "kestrel/import/convert/folder.hpp"

#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base_pack_fixture.hpp"
#include "kestrel/import/convert/convert.hpp"
#include "kestrel/import/pack/check.hpp"
#include "kestrel/import/png/read.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/text/path.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"

namespace kestrel::import::convert {

using pack::base_pack_fingerprint;
using pack::find_original_pack_at;
using pack::ImportError;
using pack::kPassesALink;

namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under `root` with its size and time, by path; what a run must leave alone.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(const fs::path& root,
                                                                              const fs::path& skip = {}) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[it->path().string()] = {it->file_size(), it->last_write_time()};
    }
    return files;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

constexpr std::string_view kOverlap =
    "the output folder {} and the install {} overlap (one lies inside the other); choose a separate folder "
    "(the install is never written to)";
constexpr std::string_view kNotEmpty =
    "the output folder {} is not empty and holds no previous run of the importer of the same kind "
    "(index.json of an extraction, original-pack.json of an original pack, or the .kestrel-import-partial of "
    "an interrupted one); choose an empty or new folder (a folder left by an interrupted run of an older "
    "version: delete it and run again)";

constexpr std::string_view kPackIndex =
    R"({"format": "vardenholm-original-pack", "format_version": 23, "files": ["gfx/a.png", "pack.toml"]})";
constexpr std::string_view kOverlayIndex =
    R"({"format": "vardenholm-original-overlay", "files": [{"path": "gfx/a.png", "size": 1}]})";

// The output folder's rules, each case a folder laid out before the check: what is refused with which
// text, and which earlier run's files are to go.
TEST(OutputFolder, RefusesOverlapsAndForeignFoldersAndReplacesEarlierRuns) {
    testing::InstallBuilder work;
    const fs::path install = work.folder("install");
    work.file("install/PRIME.EXE", "x");
    struct Case {
        const char* name;
        std::string out;  // relative to the work folder
        std::map<std::string, std::string> files;
        OutputKind kind;
        std::string text;                   // the refusal's, with the folders in place of {}
        std::vector<std::string> previous;  // else the earlier run's files
    };
    const Case cases[] = {
        {"missing", "new", {}, OutputKind::original_pack, "", {}},
        {"empty", "empty", {{"", ""}}, OutputKind::extraction, "", {}},
        {"inside the install", "install/out", {}, OutputKind::original_pack, std::string(kOverlap), {}},
        {"the install itself", "install", {}, OutputKind::extraction, std::string(kOverlap), {}},
        {"holding the install", ".", {}, OutputKind::original_pack, std::string(kOverlap), {}},
        {"foreign",
         "foreign",
         {{"notes.txt", "mine"}},
         OutputKind::original_pack,
         std::string(kNotEmpty),
         {}},
        {"an index.json of something else",
         "other",
         {{"index.json", R"({"files": []})"}},
         OutputKind::extraction,
         std::string(kNotEmpty),
         {}},
        {"a pack run, for a pack",
         "pack",
         {{"original-pack.json", std::string(kPackIndex)}, {"pack.toml", "id"}, {"gfx/a.png", "p"}},
         OutputKind::original_pack,
         "",
         {"gfx/a.png", "original-pack.json", "pack.toml"}},
        {"a pack run, for an extraction",
         "pack2",
         {{"original-pack.json", std::string(kPackIndex)}},
         OutputKind::extraction,
         std::string(kNotEmpty),
         {}},
        {"an extraction, for an extraction",
         "overlay",
         {{"index.json", std::string(kOverlayIndex)}, {"gfx/a.png", "p"}},
         OutputKind::extraction,
         "",
         {"gfx/a.png", "index.json"}},
        {"an extraction, for a pack",
         "overlay2",
         {{"index.json", std::string(kOverlayIndex)}},
         OutputKind::original_pack,
         std::string(kNotEmpty),
         {}},
        {"an interrupted run of either kind",
         "cut",
         {{".kestrel-import-partial", "gfx/b.png\ngfx/c.png\n../outside.txt\n/etc/passwd\n"},
          {"gfx/b.png", "p"},
          {"index.json", std::string(kOverlayIndex)}},
         OutputKind::original_pack,
         "",
         {".kestrel-import-partial", "gfx/b.png", "gfx/c.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.files) {
            if (name.empty())
                work.folder(c.out);
            else
                work.file(c.out + "/" + name, text);
        }
        const fs::path out = work.root() / c.out;
        const auto plan = check_output_folder(out, install, c.kind);
        if (!c.text.empty()) {
            ASSERT_FALSE(plan);
            const bool overlap = c.text == kOverlap;
            EXPECT_EQ(plan.error().text(),
                      overlap ? fmt::format(fmt::runtime(c.text), out.string(), install.string())
                              : fmt::format(fmt::runtime(c.text), out.string()));
            continue;
        }
        ASSERT_TRUE(plan) << plan.error().text();
        EXPECT_EQ(plan->previous, c.previous);
    }
}

// Only the earlier run's files go, with the folders they leave empty; a foreign file stays, and nothing
// is removed through a link that leads out of the folder.
TEST(OutputFolder, ClearingAnEarlierRunRemovesOnlyItsFiles) {
    testing::InstallBuilder work;
    const fs::path outside = work.file("elsewhere/a.png", "keep");
    work.file("out/.kestrel-import-partial", "gfx/portraits/a.png\nlinked/a.png\npack.toml\n");
    work.file("out/gfx/portraits/a.png", "p");
    work.file("out/pack.toml", "id");
    work.file("out/notes.txt", "mine");
#ifndef _WIN32  // making a link needs a privilege on Windows
    work.link("out/linked", "../elsewhere");
#endif
    const fs::path out = work.root() / "out";
    const auto plan = check_output_folder(out, work.root() / "install", OutputKind::original_pack);
    ASSERT_TRUE(plan) << plan.error().text();
    ASSERT_TRUE(clear_previous_run(*plan));
    EXPECT_FALSE(fs::exists(out / "gfx"));
    EXPECT_FALSE(fs::exists(out / "pack.toml"));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));
    EXPECT_TRUE(fs::exists(out / "notes.txt"));
    EXPECT_EQ(read_text(outside), "keep");
}

// The base pack the conversions extend: the source tree's, or where that lies on another drive than the
// temporary folder (as on Windows it may), one copy of it on the temporary folder's drive, since a pack
// names its base by a relative path and none joins two drives.
const fs::path& base_dir() {
    static const testing::InstallBuilder copies;
    static const fs::path dir = [] {
        const fs::path tree = fs::weakly_canonical(KESTREL_BASE_PACK);
        if (extends_from(copies.root(), tree)) return tree;
        const fs::path copy = copies.root() / "base";
        fs::copy(tree, copy, fs::copy_options::recursive);
        return fs::weakly_canonical(copy);
    }();
    return dir;
}

// The base pack as the command line hands it to the converter: named from the out folder, with its
// fingerprint, music off unless a test asks (rendering it is slow) and both arts.
load::BaseGameData chain_for(const fs::path& out, bool music = false) {
    const load::LoadedPack& base = *load::base_pack();
    const auto extends = extends_from(out, base_dir());
    EXPECT_TRUE(extends) << extends.error();
    load::BaseGameData chain = load::assemble_game_data(base, extends.value_or(""), 255);
    auto fingerprint = base_pack_fingerprint(base, load::disk_reader(base_dir()));
    if (fingerprint) chain.base_fingerprint = *fingerprint;
    chain.music_flag = music;
    chain.art_flag = true;
    return chain;
}

// The base pack's folder from an out folder: down and up the tree, the folder itself, names that differ in
// the case of a drive letter, and (on Windows) two drives or a share and a drive, which no relative path
// joins.
TEST(OutputFolder, TheBasePackIsNamedByItsPathFromTheOutFolder) {
    struct Case {
        const char* out;
        const char* base;
        const char* extends;  // nullptr: refused
    };
    const Case cases[] = {
        {"/games/data/original", "/games/data/base", "../base"},
        {"/games/data/original/", "/games/data/base/", "../base"},
        {"/games/out", "/games/kestrel/data/base", "../kestrel/data/base"},
        {"/games/data/base/original", "/games/data/base", ".."},
        {"/games/data/base", "/games/data/base", "."},
#ifdef _WIN32
        {"c:\\games\\out", "C:\\games\\data\\base", "../data/base"},
        {"C:\\게임\\원작 팩", "C:\\게임\\data\\base", "../data/base"},
        {"D:\\out", "C:\\games\\data\\base", nullptr},
        {"\\\\server\\share\\out", "C:\\games\\data\\base", nullptr},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
#ifdef _WIN32
        // Rooted on the drive the tests run from.
        const fs::path out = text::path_from_utf8(c.out);
        const fs::path base = text::path_from_utf8(c.base);
#else
        const fs::path out = c.out;
        const fs::path base = c.base;
#endif
        const auto extends = extends_from(out, base);
        if (c.extends == nullptr) {
            ASSERT_FALSE(extends);
            EXPECT_EQ(
                extends.error(),
                fmt::format("the out folder {} and the base pack {} lie on different drives, and a pack "
                            "names the pack it extends by a relative path: choose an out folder on the "
                            "drive of the base pack, or pass a copy of the base pack on the out folder's "
                            "drive as --base",
                            text::path_text(resolved_path(out)), text::path_text(resolved_path(base))));
            continue;
        }
        ASSERT_TRUE(extends) << extends.error();
        EXPECT_EQ(*extends, c.extends);
    }
}

class FolderConversion : public load::BasePack {
  protected:
    void SetUp() override {
        load::BasePack::SetUp();
        install = work.folder("install");
        out = work.root() / "data" / "original";
        testing::write_install(installed, testing::original_install_files(chain_for(out)));
        for (const auto& entry : fs::directory_iterator(installed.root()))
            fs::copy_file(entry.path(), install / entry.path().filename());
    }

    testing::InstallBuilder work;
    testing::InstallBuilder installed;
    fs::path install;
    fs::path out;
};

// The refusals that come from the install and the edition end the run before the folder is touched.
TEST_F(FolderConversion, AnUnreadableInstallOrAnUnconvertedEditionWritesNothing) {
    struct Case {
        const char* name;
        fs::path install;
        std::uint8_t choice;
        std::string text;
    };
    const fs::path gone = work.root() / "gone";
    const Case cases[] = {
        {"unreadable", gone, 255, gone.string() + ": No such file or directory"},
        {"forced marbleglass", install, 0,
         "--edition marbleglass is not extractable (use tinderbox or saltmarsh)"},
        {"forced copperline", install, 3,
         "--edition copperline is not extractable (use tinderbox or saltmarsh)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load::BaseGameData chain = chain_for(out);
        chain.edition_choice = c.choice;
        const auto packed = convert_install_to_folder(c.install, out, chain, {});
        ASSERT_FALSE(packed);
        EXPECT_EQ(packed.error().text(), c.text);
        const auto extracted = extract_install_to_folder(c.install, out, chain, {}, {});
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error().text(), c.text);
        EXPECT_FALSE(fs::exists(out));
    }
}

// A finished pack folder is one the game's check accepts: current, extending the base by its path from
// the folder, every file its manifest lists on disk and no marker left; nothing outside it is written.
TEST_F(FolderConversion, APackFolderIsCompleteAndCurrent) {
    const auto before = snapshot(work.root());
    const auto base_before = snapshot(base_dir());
    std::vector<unsigned> steps;
    const auto manifest = convert_install_to_folder(install, out, chain_for(out),
                                                    [&](unsigned step) { steps.push_back(step); });
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(steps, (std::vector<unsigned>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(find_original_pack_at((work.root() / "data").string(), "original"), std::nullopt);
    for (const std::string& file : manifest->files)
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(out / "original-pack.json"));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));
    auto after = snapshot(work.root(), out);
    EXPECT_EQ(after, before);
    EXPECT_EQ(snapshot(base_dir()), base_before);

    // Run again without the remake art: the folder is replaced, so no picture of the first run stays.
    ASSERT_TRUE(fs::exists(out / "gfx/remake/maps/fld_00.png"));
    load::BaseGameData original_art = chain_for(out);
    original_art.art_flag = false;
    ASSERT_TRUE(convert_install_to_folder(install, out, original_art, {}));
    EXPECT_FALSE(fs::exists(out / "gfx/remake/maps"));
    EXPECT_TRUE(fs::is_regular_file(out / "gfx/maps/fld_00.png"));
    // An overlay cannot go where a pack is.
    const auto refused = extract_install_to_folder(install, out, original_art, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<ImportError::OutputNotEmpty>(refused.error().value));
}

// The game's conversion keeps its pictures' image data stored, the folder keeps it deflated: every
// picture of the two reads back as the same pixels, palette and transparency, the folder's smaller, and
// every other file is the same bytes.
TEST_F(FolderConversion, TheFolderDeflatesThePicturesTheMemoryConversionStores) {
    const load::BaseGameData chain = chain_for(out);
    const auto in_memory = convert_install_in_memory(install, chain, {});
    ASSERT_TRUE(in_memory) << in_memory.error().text();
    ASSERT_TRUE(convert_install_to_folder(install, out, chain, {}));
    std::size_t pictures = 0, stored_bytes = 0, disk_bytes = 0;
    for (const auto& [path, bytes] : in_memory->files) {
        SCOPED_TRACE(path);
        const std::string text = read_text(out / path);
        const std::vector<std::uint8_t> disk(text.begin(), text.end());
        if (!path.ends_with(".png")) {
            EXPECT_EQ(disk, bytes);
            continue;
        }
        ++pictures;
        stored_bytes += bytes.size();
        disk_bytes += disk.size();
        const auto kept = png::decode_png(bytes);
        const auto written = png::decode_png(disk);
        ASSERT_TRUE(kept) << kept.error();
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(std::tie(kept->width, kept->height, kept->colour_type, kept->chunks),
                  std::tie(written->width, written->height, written->colour_type, written->chunks));
        EXPECT_EQ(kept->palette, written->palette);
        EXPECT_EQ(kept->transparency, written->transparency);
        EXPECT_EQ(kept->pixels, written->pixels);
    }
    EXPECT_GT(pictures, 60u);
    EXPECT_LT(disk_bytes * 4, stored_bytes);
}

// The process killed part-way leaves the out folder as it was and its working folder beside it, marked;
// the next run removes that and writes the pack.
TEST_F(FolderConversion, AnInterruptedRunLeavesTheFolderAsItWasAndTheNextRunGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "the run is cut off in a forked child, and Windows has no fork";
#else
    const load::BaseGameData chain = chain_for(out);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        (void)convert_install_to_folder(install, out, chain, [](unsigned step) {
            if (step == 5) raise(SIGKILL);
        });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not cut off";
    EXPECT_FALSE(fs::exists(out));
    const fs::path stage = out.parent_path() / ".original.kestrel-import-staging";
    ASSERT_TRUE(fs::is_regular_file(stage / ".kestrel-import-partial"));
    const std::vector<std::string> noted = lines_of(read_text(stage / ".kestrel-import-partial"));
    EXPECT_NE(std::ranges::find(noted, "gfx/remake/maps/fld_00.png"), noted.end());

    load::BaseGameData original_art = chain;
    original_art.art_flag = false;
    const auto again = convert_install_to_folder(install, out, original_art, {});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(fs::exists(stage));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));
    EXPECT_FALSE(fs::exists(out / "gfx/remake/maps"));
    EXPECT_TRUE(fs::is_regular_file(out / "original-pack.json"));
#endif
}

// The overlay holds the converted pictures and songs that stand in for the base pack's files, each listed
// in index.json with its size and SHA-256; a second run replaces the first.
TEST_F(FolderConversion, AnOverlayListsEachFileWithItsSizeAndHash) {
    const std::set<std::string, std::less<>> base_files = {
        "gfx/portraits/aldric.png", "gfx/tiles/terrain.png", "bgm/title.ogg", "gfx/units/archer_ally.png"};
    const auto index = extract_install_to_folder(install, out, chain_for(out, true), base_files, {});
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->edition.id, edition::EditionId::tinderbox);
    std::set<std::string> listed;
    for (const OverlayFile& f : index->files) {
        SCOPED_TRACE(f.path);
        listed.insert(f.path);
        const std::string text = read_text(out / f.path);
        EXPECT_EQ(f.size, text.size());
        EXPECT_EQ(f.sha256, install::sha256_hex(
                                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
    EXPECT_TRUE(listed.contains("bgm/title.wav"));
    EXPECT_TRUE(listed.contains("gfx/units/archer_ally.png"));
    // The base pack's terrain.toml cuts the base's tileset, so the converted one stays out.
    EXPECT_FALSE(listed.contains("gfx/tiles/terrain.png"));
    for (const std::string& path : listed)
        EXPECT_TRUE(stands_in_for_base_file(path, base_files)) << path;
    EXPECT_FALSE(fs::exists(out / "pack.toml"));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));

    const auto doc = nlohmann::json::parse(read_text(out / "index.json"));
    EXPECT_EQ(doc.at("format"), "vardenholm-original-overlay");
    EXPECT_EQ(doc.at("edition").at("id"), "tinderbox");
    ASSERT_EQ(doc.at("files").size(), index->files.size());
    EXPECT_EQ(doc.at("files")[0].at("path"), index->files[0].path);
    EXPECT_EQ(doc.at("files")[0].at("sha256"), index->files[0].sha256);

    const auto again =
        extract_install_to_folder(install, out, chain_for(out), {"gfx/units/archer_ally.png"}, {});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(fs::exists(out / "bgm")) << "the first run's songs are replaced";
    EXPECT_TRUE(fs::is_regular_file(out / "gfx/units/archer_ally.png"));
}

// Every entry under `root` by path: a file by its bytes, a link by its target, anything else by its kind;
// what must stay byte for byte as it was.
std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = fs::relative(it->path(), root).generic_string();
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status))
            entries[path] = "-> " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status))
            entries[path] = read_text(it->path());
        else if (!fs::is_directory(status))
            entries[path] = "special";
    }
    return entries;
}

// A small install for the runs that only look at the folder: two maps, no music and no remake art.
class SmallFolderConversion : public load::BasePack {
  protected:
    void SetUp() override {
        load::BasePack::SetUp();
        install = work.folder("install");
        outside = work.folder("outside");
        out = work.root() / "data" / "original";
        chain = chain_for(out);
        chain.art_flag = false;
        const auto files = testing::original_install_files(chain, {.maps = 2, .music = false});
        for (const auto& [name, bytes] : files)
            work.file("install/" + name, bytes);
        work.file("outside/mine.txt", "the player's own file");
        work.file("outside/gfx/a.png", "the player's own picture");
    }

    // An earlier pack in the out folder, with what a case puts in it.
    void earlier_pack() {
        const auto first = convert_install_to_folder(install, out, chain, {});
        ASSERT_TRUE(first) << first.error().text();
    }

    testing::InstallBuilder work;
    fs::path install, outside, out;
    load::BaseGameData chain;
};

// Links and special files laid into an earlier pack: nothing outside the out folder changes, whatever the
// run's result, and a run that goes through leaves plain files where the links were.
TEST_F(SmallFolderConversion, LinksInTheOutFolderNeverReachOutsideIt) {
    struct Case {
        const char* name;
        std::function<void(testing::InstallBuilder&, const fs::path& out, const fs::path& outside)> lay;
        std::string refusal;  // the end of the error's text; empty when the run goes through
        std::string plain;    // a file of the run that must be a plain file afterwards
    };
    const std::string marker = ".kestrel-import-partial";
    const Case cases[] = {
#ifndef _WIN32  // making a link needs a privilege on Windows
        {"a folder that is a link",
         [](auto&, const fs::path& o, const fs::path& x) {
             fs::remove_all(o / "gfx");
             fs::create_directory_symlink(x / "gfx", o / "gfx");
         },
         std::string(kPassesALink), ""},
        {"a file that is a link",
         [](auto&, const fs::path& o, const fs::path& x) {
             fs::remove(o / "pack.toml");
             fs::create_symlink(x / "mine.txt", o / "pack.toml");
         },
         "", "pack.toml"},
#endif
        {"a hard link",
         [](auto&, const fs::path& o, const fs::path& x) {
             fs::remove(o / "pack.toml");
             fs::create_hard_link(x / "mine.txt", o / "pack.toml");
         },
         "", "pack.toml"},
#ifndef _WIN32  // and Windows has no FIFOs
        {"the marker a link",
         [&](auto&, const fs::path& o, const fs::path& x) { fs::create_symlink(x / "mine.txt", o / marker); },
         "", ""},
        {"the marker a FIFO",
         [&](auto&, const fs::path& o, const fs::path&) { ASSERT_EQ(mkfifo((o / marker).c_str(), 0600), 0); },
         "", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        ASSERT_NO_FATAL_FAILURE(earlier_pack());
        c.lay(work, out, outside);
        const auto before = contents(outside);
        const auto run = convert_install_to_folder(install, out, chain, {});
        EXPECT_EQ(contents(outside), before);
        if (c.refusal.empty()) {
            ASSERT_TRUE(run) << run.error().text();
            EXPECT_FALSE(fs::exists(fs::symlink_status(out / marker)));
            if (!c.plain.empty()) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / c.plain)));
                EXPECT_EQ(fs::hard_link_count(out / c.plain), 1U);
            }
        } else {
            ASSERT_FALSE(run);
            EXPECT_TRUE(run.error().text().ends_with(c.refusal)) << run.error().text();
        }
        const auto extracted = extract_install_to_folder(install, out, chain, {"gfx/a.png"}, {});
        EXPECT_FALSE(extracted) << "a pack folder is no overlay's";
        EXPECT_EQ(contents(outside), before);
    }
}

// The out folder named with a trailing separator, doubled separators, `.` and `..`, or absolute: the same
// folder as its plain name, replaced the same way.
TEST_F(SmallFolderConversion, TheOutFolderIsTheSameHoweverItIsSpelled) {
    ASSERT_NO_FATAL_FAILURE(earlier_pack());
    const auto plain = contents(out);
    const std::string spellings[] = {
        out.string() + "/", out.string() + "//",
        (out.parent_path() / "." / "original" / ".." / "original").string() + "/"};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        const auto run = convert_install_to_folder(install, fs::path(spelling), chain, {});
        ASSERT_TRUE(run) << run.error().text();
        EXPECT_EQ(contents(out), plain);
        EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1)
            << "nothing beside the out folder";
    }
    // A relative spelling, from the folder above.
    const fs::path was = fs::current_path();
    fs::current_path(out.parent_path());
    const auto relative = convert_install_to_folder(install, "original/", chain, {});
    fs::current_path(was);
    ASSERT_TRUE(relative) << relative.error().text();
    EXPECT_EQ(contents(out), plain);
}

// A conversion that fails, for an unreadable install file or a write cut off by the file size limit (as a
// full disk would), leaves the earlier pack as it was, and the next run goes through.
TEST_F(SmallFolderConversion, AFailedRunKeepsTheEarlierPack) {
    ASSERT_NO_FATAL_FAILURE(earlier_pack());
    const auto earlier = contents(out);
    const fs::path plot = install / scenario::plot_file_name(2);
    const std::string kept = read_text(plot);
    work.sparse_file("install/" + scenario::plot_file_name(2), install::file_size_limit + 1);
    const auto unreadable = convert_install_to_folder(install, out, chain, {});
    ASSERT_FALSE(unreadable);
    EXPECT_NE(unreadable.error().text().find("bytes is larger than"), std::string::npos);
    EXPECT_EQ(contents(out), earlier);
    work.file("install/" + scenario::plot_file_name(2), kept);

#ifdef _WIN32
    GTEST_SKIP() << "the cut-off write needs fork and a file size limit (setrlimit), which Windows lacks";
#else
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto cut = convert_install_to_folder(install, out, chain, {});
        _exit(!cut && cut.error().text().ends_with(std::strerror(EFBIG)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail with its reason";
    EXPECT_EQ(contents(out), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1)
        << "the working folder went with the run";
    const auto again = convert_install_to_folder(install, out, chain, {});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(contents(out), earlier);
#endif
}

TEST(StandsInForBaseFile, PicturesByPathAndSongsByKey) {
    const std::set<std::string, std::less<>> base = {"gfx/ui/title.png", "bgm/camp.ogg", "bgm/hope.wav",
                                                     "rules/terrain.toml"};
    struct Case {
        const char* path;
        bool kept;
    };
    const Case cases[] = {
        {"gfx/ui/title.png", true},
        {"gfx/ui/logo.png", false},
        {"bgm/camp.wav", true},
        {"bgm/hope.wav", true},
        {"bgm/title.wav", false},
        {"rules/terrain.toml", false},
        {"gfx/tiles/terrain.toml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(stands_in_for_base_file(c.path, base), c.kept);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
