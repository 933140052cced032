// The conversions into a folder: which output folders are refused and which earlier runs replaced, a run
// cut off part-way, and what the pack and the overlay folders hold.

#include "kestrel/import/pack/folder.hpp"

#include <signal.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base_pack_fixture.hpp"
#include "kestrel/import/pack/check.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"

namespace kestrel::import::pack {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, which the size and hash comparisons below
// depend on. A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under `root` with its size and time, by path; what a run must leave alone.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(const fs::path& root,
                                                                              const fs::path& skip = {}) {
    // Only regular files are recorded, so a newly made empty folder does not show up as a
    // difference. Size and write time together reveal a rewrite even when the length stays the
    // same.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // The comparison is by path text, so `skip` must be spelled with the same prefix as
        // `root`.
        if (!skip.empty() && it->path() == skip) {
            // Without this the iterator would skip the folder entry itself but still descend into
            // its contents.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[it->path().string()] = {it->file_size(), it->last_write_time()};
    }
    return files;
}

// Splits at newlines without yielding an empty piece after the last one: "a\nb\n" gives "a" and
// "b", because start reaches 4, the size, and the loop ends. A last line with no newline is still
// returned, since the search result is capped at the size.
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

// Two placeholders, filled at run time: first the output folder, then the install.
constexpr std::string_view kOverlap =
    "the output folder {} and the install {} overlap (one lies inside the other); choose a separate folder "
    "(the install is never written to)";
// One placeholder, the output folder; the install plays no part in this refusal.
constexpr std::string_view kNotEmpty =
    "the output folder {} is not empty and holds no previous run of the importer of the same kind "
    "(index.json of an extraction, original-pack.json of an original pack, or the .kestrel-import-partial of "
    "an interrupted one); choose an empty or new folder (a folder left by an interrupted run of an older "
    "version: delete it and run again)";

// The smallest index that marks a folder as an earlier pack run. Its list does not name
// original-pack.json itself, yet the check must add that file to those to be removed.
constexpr std::string_view kPackIndex =
    R"({"format": "vardenholm-original-pack", "format_version": 23, "files": ["gfx/a.png", "pack.toml"]})";
// An overlay's index lists objects with a path, where the pack's index lists plain strings, so the
// two kinds need separate reading.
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
        // Keyed by path below `out`. An empty key creates the folder alone, which is how the
        // "empty" case differs from "missing".
        std::map<std::string, std::string> files;
        OutputKind kind;
        // An empty text means the folder is accepted and `previous` is compared instead.
        std::string text;                   // the refusal's, with the folders in place of {}
        // Compared as a vector, so the order counts too: the expected lists are sorted by path.
        std::vector<std::string> previous;  // else the earlier run's files
    };
    // In the last case the marker decides, so a pack may replace the folder although its
    // index.json belongs to an overlay. Of the marker's four lines, `../outside.txt` and
    // `/etc/passwd` are dropped because they lead out of the folder. gfx/c.png stays in the list
    // although it is not on disk, and index.json is not listed because the marker does not name
    // it.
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
            // The two patterns take a different number of folders. They come from the table rather
            // than from a constant expression, hence fmt::runtime.
            const bool overlap = c.text == kOverlap;
            EXPECT_EQ(plan.error().text(),
                      overlap ? fmt::format(fmt::runtime(c.text), out.string(), install.string())
                              : fmt::format(fmt::runtime(c.text), out.string()));
            // A refused plan holds no list of earlier files to compare.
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
    // This file can be reached from the output folder only through the link made below.
    const fs::path outside = work.file("elsewhere/a.png", "keep");
    // The marker names linked/a.png as if the run had written it. Following the link while
    // clearing would delete the file in `elsewhere`.
    work.file("out/.kestrel-import-partial", "gfx/portraits/a.png\nlinked/a.png\npack.toml\n");
    work.file("out/gfx/portraits/a.png", "p");
    work.file("out/pack.toml", "id");
    work.file("out/notes.txt", "mine");
    work.link("out/linked", "../elsewhere");
    const fs::path out = work.root() / "out";
    // Checking only makes the plan; the removal is a separate call that acts on it. The install
    // folder does not exist here, which does not stop the check.
    const auto plan = check_output_folder(out, work.root() / "install", OutputKind::original_pack);
    ASSERT_TRUE(plan) << plan.error().text();
    ASSERT_TRUE(clear_previous_run(*plan));
    // Tests the top folder rather than the picture: gfx/portraits becomes empty and goes, and then
    // gfx is empty and goes as well.
    EXPECT_FALSE(fs::exists(out / "gfx"));
    EXPECT_FALSE(fs::exists(out / "pack.toml"));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));
    EXPECT_TRUE(fs::exists(out / "notes.txt"));
    EXPECT_EQ(read_text(outside), "keep");
}

// The base pack as the command line hands it to the converter: named from the out folder, with its
// fingerprint, music off unless a test asks (rendering it is slow) and both arts.
load::BaseGameData chain_for(const fs::path& out, bool music = false) {
    const load::LoadedPack& base = *load::base_pack();
    // lexically_relative works on the path text alone, so both sides are made canonical first; a
    // symbolic link left in one of them would give a wrong number of `..` steps. The weak form is
    // needed because the output folder may not exist yet. generic_string then gives the `/`
    // separators that `extends` requires.
    const fs::path base_dir = fs::weakly_canonical(KESTREL_BASE_PACK);
    load::BaseGameData chain = load::assemble_game_data(
        base, fs::weakly_canonical(base_dir).lexically_relative(fs::weakly_canonical(out)).generic_string(),
        255);
    auto fingerprint = base_pack_fingerprint(base, load::disk_reader(base_dir));
    // If the fingerprint cannot be computed, the field keeps what assemble_game_data put there.
    if (fingerprint) chain.base_fingerprint = *fingerprint;
    chain.music_flag = music;
    chain.art_flag = true;
    return chain;
}

// Gives each test a complete install at `install` and an output path that does not exist yet. The
// install lies under the work folder, so a snapshot of that folder also shows whether a run
// changed the original files.
class FolderConversion : public load::BasePack {
  protected:
    void SetUp() override {
        load::BasePack::SetUp();
        install = work.folder("install");
        // Neither `data` nor `original` is created here, so a conversion has to make both levels
        // itself.
        out = work.root() / "data" / "original";
        // The install's files are derived from the same chain that the tests pass to the
        // converter, so `out` must be set first.
        testing::write_install(installed, testing::original_install_files(chain_for(out)));
        // The copy is flat: copy_file does not copy directories, so the generated install must
        // consist of plain files at the top level.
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
        // Goes into edition_choice. By the expected texts, 0 selects marbleglass and 3 selects
        // copperline.
        std::uint8_t choice;
        std::string text;
    };
    // Never created, so opening it fails with the system's own message, which follows the path in
    // the expected text.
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
        // Both entry points run with the same input and must refuse with the same text. The folder
        // is checked after the two calls, so neither may have created it.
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
    // Taken while the output folder does not exist, so it covers just the install and whatever
    // else lies in the work folder.
    const auto before = snapshot(work.root());
    const auto base_before = snapshot(KESTREL_BASE_PACK);
    std::vector<unsigned> steps;
    const auto manifest = convert_install_to_folder(install, out, chain_for(out),
                                                    [&](unsigned step) { steps.push_back(step); });
    ASSERT_TRUE(manifest) << manifest.error().text();
    // The callback must report each of the six steps once and in order; a repeated or skipped
    // number fails here.
    EXPECT_EQ(steps, (std::vector<unsigned>{1, 2, 3, 4, 5, 6}));
    // The game's check takes the parent folder and the pack's name separately and returns nothing
    // when it has no objection.
    EXPECT_EQ(find_original_pack_at((work.root() / "data").string(), "original"), std::nullopt);
    for (const std::string& file : manifest->files)
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(out / "original-pack.json"));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));
    // The output folder is left out because its files are all new and would show as differences.
    auto after = snapshot(work.root(), out);
    EXPECT_EQ(after, before);
    EXPECT_EQ(snapshot(KESTREL_BASE_PACK), base_before);

    // Run again without the remake art: the folder is replaced, so no picture of the first run stays.
    ASSERT_TRUE(fs::exists(out / "gfx/remake/maps/fld_00.png"));
    load::BaseGameData original_art = chain_for(out);
    original_art.art_flag = false;
    // The folder is full by now and is accepted because original-pack.json from the first run
    // identifies it.
    ASSERT_TRUE(convert_install_to_folder(install, out, original_art, {}));
    // The whole folder must be gone, not just its pictures, while the maps in the original art are
    // written again.
    EXPECT_FALSE(fs::exists(out / "gfx/remake/maps"));
    EXPECT_TRUE(fs::is_regular_file(out / "gfx/maps/fld_00.png"));
    // An overlay cannot go where a pack is.
    const auto refused = extract_install_to_folder(install, out, original_art, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<ImportError::OutputNotEmpty>(refused.error().value));
}

// The process killed part-way leaves its marker listing what it wrote, and no manifest; the next run
// recognises the folder and replaces it.
TEST_F(FolderConversion, AnInterruptedRunLeavesItsMarkerAndTheNextReplacesIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the run is cut off in a forked child, and Windows has no fork";
#else
    const load::BaseGameData chain = chain_for(out);
    // SIGKILL cannot be caught, so no destructor or cleanup code runs and the folder stays just as
    // a killed process leaves it. It has to hit a child, or the test program itself would die.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        (void)convert_install_to_folder(install, out, chain, [](unsigned step) {
            // By this step pictures are already written and pack.toml is not yet noted, as the
            // checks on the marker below confirm.
            if (step == 5) raise(SIGKILL);
        });
        // Reached only if step 5 never came; the check on the signal then fails. _exit keeps the
        // child from running the exit handlers and flushing the buffers it copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not cut off";
    const fs::path marker = out / ".kestrel-import-partial";
    ASSERT_TRUE(fs::is_regular_file(marker));
    // The manifest must not exist in a folder that was cut off, since it is what identifies a
    // finished pack.
    EXPECT_FALSE(fs::exists(out / "original-pack.json"));
    const std::vector<std::string> noted = lines_of(read_text(marker));
    const std::set<std::string> listed(noted.begin(), noted.end());
    EXPECT_TRUE(listed.contains("gfx/remake/maps/fld_00.png"));
    EXPECT_FALSE(listed.contains("pack.toml"));
    // Every path noted in the marker must be a real file at the moment of the kill.
    for (const std::string& path : noted)
        EXPECT_TRUE(fs::is_regular_file(out / path)) << path;

    load::BaseGameData original_art = chain;
    // Turning the remake art off makes the replacement visible: with it on, the second run would
    // write the same pictures again, and leftovers could not be told from new files.
    original_art.art_flag = false;
    const auto again = convert_install_to_folder(install, out, original_art, {});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(out / "gfx/remake/maps"));
    EXPECT_TRUE(fs::is_regular_file(out / "original-pack.json"));
#endif
}

// The overlay holds the converted pictures and songs that stand in for the base pack's files, each listed
// in index.json with its size and SHA-256; a second run replaces the first.
TEST_F(FolderConversion, AnOverlayListsEachFileWithItsSizeAndHash) {
    // The song is an .ogg here while the converter writes a .wav, so this set also covers matching
    // songs across extensions.
    const std::set<std::string, std::less<>> base_files = {
        "gfx/portraits/aldric.png", "gfx/tiles/terrain.png", "bgm/title.ogg", "gfx/units/archer_ally.png"};
    // Music is switched on because the list must contain a converted song.
    const auto index = extract_install_to_folder(install, out, chain_for(out, true), base_files, {});
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->edition.id, edition::EditionId::tinderbox);
    std::set<std::string> listed;
    for (const OverlayFile& f : index->files) {
        SCOPED_TRACE(f.path);
        listed.insert(f.path);
        // Size and hash are computed again from the bytes on disk, so the index is compared with
        // what was really written.
        const std::string text = read_text(out / f.path);
        EXPECT_EQ(f.size, text.size());
        EXPECT_EQ(f.sha256, install::sha256_hex(
                                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
    EXPECT_TRUE(listed.contains("bgm/title.wav"));
    EXPECT_TRUE(listed.contains("gfx/tiles/terrain.png"));
    // The opposite direction: nothing may enter the overlay without a file in the base set that it
    // replaces.
    for (const std::string& path : listed)
        EXPECT_TRUE(stands_in_for_base_file(path, base_files)) << path;
    EXPECT_FALSE(fs::exists(out / "pack.toml"));
    EXPECT_FALSE(fs::exists(out / ".kestrel-import-partial"));

    // Read with a separate JSON library, so the written file is checked independently of the
    // returned index.
    const auto doc = nlohmann::json::parse(read_text(out / "index.json"));
    EXPECT_EQ(doc.at("format"), "vardenholm-original-overlay");
    EXPECT_EQ(doc.at("edition").at("id"), "tinderbox");
    // Must hold before the first entries are compared, because both lists are indexed below.
    ASSERT_EQ(doc.at("files").size(), index->files.size());
    EXPECT_EQ(doc.at("files")[0].at("path"), index->files[0].path);
    EXPECT_EQ(doc.at("files")[0].at("sha256"), index->files[0].sha256);

    // Music is off and the base set names a single picture, so neither songs nor other pictures
    // can be written anew. Whatever is left of them would come from the first run.
    const auto again = extract_install_to_folder(install, out, chain_for(out), {"gfx/tiles/terrain.png"}, {});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(fs::exists(out / "bgm")) << "the first run's songs are replaced";
    EXPECT_TRUE(fs::is_regular_file(out / "gfx/tiles/terrain.png"));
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

}  // namespace
}  // namespace kestrel::import::pack
