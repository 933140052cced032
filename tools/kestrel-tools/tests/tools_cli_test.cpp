// The command line of kestrel-tools: help, refusals of bad arguments, the probe, and the conversions
// run over a synthetic install, in process and as the program itself.

#include "tools_cli.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base_pack_fixture.hpp"
#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/pack/check.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"

namespace kestrel::tools {
namespace {

namespace fs = std::filesystem;

// The code starts at -1, which is none of the tool's exit codes, so a result that was never filled
// in cannot pass for a finished run. The two streams are kept apart because the tests check which
// of them a text went to.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the tool in process on string streams. KESTREL_BASE_PACK stands as the default base, so a
// case without `--base` still has a pack to work from. Progress is passed by hand and is off
// unless asked for, which leaves `err` with the error text alone for the exact comparisons below.
ToolRun run_args(const std::vector<std::string>& args, bool progress = false) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun r;
    r.code = run_tools(args, {out, err, KESTREL_BASE_PACK, progress});
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Binary mode keeps the bytes as written, so line ends compare exactly. A file that cannot be
// opened reads as empty text.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Help that was asked for is a success: exit 0, the text on stdout and nothing on stderr. The
// words are searched for one by one, so the layout of the help can change without touching the
// test.
TEST(ToolsHelp, EachHelpNamesEveryOptionOfItsCommand) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;
    };
    // Shared by the three spellings that must show the whole tool: `--help`, `-h` and `original
    // --help`.
    const std::vector<std::string> all = {"--help", "--out", "--base", "--edition",
                                          "probe",  "pack",  "extract"};
    // The last row asks for help after an install folder and without `--out`. Help has to win
    // there over the complaint about the missing option, and the folder need not exist.
    const Case cases[] = {
        {{"--help"}, all},
        {{"-h"}, all},
        {{"original", "--help"}, all},
        {{"original", "probe", "--help"}, {"--help", "<install>"}},
        {{"original", "pack", "--help"}, {"--help", "--out", "--base", "--edition", "<install>"}},
        {{"original", "extract", "/games/x", "--help"},
         {"--help", "--out", "--base", "--edition", "index.json"}},
    };
    for (const Case& c : cases) {
        // Every row fails at the same source lines, so the joined arguments tell which one it was.
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        const ToolRun r = run_args(c.args);
        EXPECT_EQ(r.code, kExitDone);
        EXPECT_EQ(r.err, "");
        for (const std::string& word : c.named)
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

// The reason is compared whole, with the help it points to. That pointer follows how far the
// command was understood: `convert` leads to the top help, `original unpack` to the help of
// `original`, and `original probe` without a folder to its own.
TEST(ToolsArguments, BadArgumentsExitTwoWithAOneLineReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Paths such as /g and /o are made up. A row passes only if the arguments are refused before
    // the folders are looked at, since an unreadable install would exit 1 instead of 2. `--out`
    // and `--out=` count as one option: both give the same message when empty, and one of each is
    // a repeat.
    const Case cases[] = {
        {{}, "kestrel-tools: no command given (see `kestrel-tools --help`)"},
        {{"convert"}, "kestrel-tools: unknown command `convert` (see `kestrel-tools --help`)"},
        {{"original"},
         "kestrel-tools: `original` needs a command: probe, pack or extract (see `kestrel-tools original "
         "--help`)"},
        {{"original", "unpack"},
         "kestrel-tools: unknown command `original unpack` (see `kestrel-tools original --help`)"},
        {{"original", "probe"},
         "kestrel-tools: `original probe` needs the install folder (see `kestrel-tools original probe "
         "--help`)"},
        {{"original", "probe", "/g", "--out", "/o"},
         "kestrel-tools: unknown option `--out` for `original probe` (see `kestrel-tools original probe "
         "--help`)"},
        {{"original", "pack", "/g"},
         "kestrel-tools: `original pack` needs `--out <folder>` (see `kestrel-tools original pack --help`)"},
        {{"original", "pack", "/g", "--out"},
         "kestrel-tools: `--out` needs a folder (see `kestrel-tools original pack --help`)"},
        {{"original", "pack", "/g", "--out="},
         "kestrel-tools: `--out` needs a folder (see `kestrel-tools original pack --help`)"},
        {{"original", "pack", "/g", "/h", "--out", "/o"},
         "kestrel-tools: unexpected argument `/h` (see `kestrel-tools original pack --help`)"},
        {{"original", "pack", "/g", "--out", "/o", "--out=/p"},
         "kestrel-tools: `--out` given twice (see `kestrel-tools original pack --help`)"},
        {{"original", "extract", "/g", "--out", "/o", "--colour"},
         "kestrel-tools: unknown option `--colour` for `original extract` (see `kestrel-tools original "
         "extract "
         "--help`)"},
        {{"original", "extract", "/g", "--out", "/o", "--edition", "pc98"},
         "kestrel-tools: unknown edition `pc98` (the ids are marbleglass, tinderbox, saltmarsh, copperline, "
         "unknown) (see `kestrel-tools original extract --help`)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ToolRun r = run_args(c.args);
        EXPECT_EQ(r.code, kExitUsage);
        // The exact match, with its single line end, also rules out a usage text printed after the
        // reason.
        EXPECT_EQ(r.err, c.reason + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Holds a synthetic install and a separate scratch folder. Outputs go to `work`, because the tool
// refuses an output folder that overlaps the install.
class ToolsOnInstall : public load::BasePack {
  protected:
    // This override hides the base fixture's SetUp, so that one is called by hand, and first: the
    // install's files are made from the game data of `pack()`.
    void SetUp() override {
        load::BasePack::SetUp();
        import::testing::write_install(
            install, import::testing::original_install_files(load::assemble_game_data(pack(), "base", 255)));
    }

    // The same string goes onto the command line and into the expected messages, which repeat the
    // path as it was given.
    [[nodiscard]] std::string install_dir() const { return install.root().string(); }

    import::testing::InstallBuilder install;
    import::testing::InstallBuilder work;
};

// The probe answers with JSON on stdout, so the test reads fields from it and does not depend on
// its layout.
TEST_F(ToolsOnInstall, ProbePrintsTheIdentificationOrWhyTheFolderCannotBeRead) {
    const ToolRun found = run_args({"original", "probe", install_dir()});
    // An assertion, because parsing the output of a failed run would throw and hide the tool's own
    // reason.
    ASSERT_EQ(found.code, kExitDone) << found.err;
    const auto doc = nlohmann::json::parse(found.out);
    EXPECT_EQ(doc.at("id"), "tinderbox");
    EXPECT_FALSE(doc.at("evidence").empty());

    // A path under the scratch folder that nothing creates, so it is sure to be missing.
    const std::string gone = (work.root() / "gone").string();
    const ToolRun missing = run_args({"original", "probe", gone});
    EXPECT_EQ(missing.code, kExitRefused);
    EXPECT_EQ(missing.err, gone + ": No such file or directory\n");
}

// The refusals of the data: each exits 1 with the error's text alone on stderr, and nothing is written.
TEST_F(ToolsOnInstall, RefusalsExitOneWithTheErrorsText) {
    // One unrelated file makes the folder non-empty without any of the marks of an earlier import.
    work.file("foreign/notes.txt", "mine");
    const std::string foreign = (work.root() / "foreign").string();
    // Only named here, never created, so the check at the end can tell whether the tool made it.
    const std::string inside = (install.root() / "out").string();
    const std::string no_base = (work.root() / "nothing").string();
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    // The last two rows also name the foreign folder as output, yet expect the edition's and the
    // base pack's errors: both must be settled before the output folder is judged. `copperline` is
    // a known id that cannot be extracted, hence exit 1 here, while the unknown `pc98` above is a
    // usage error with exit 2.
    const Case cases[] = {
        {{"original", "pack", install_dir(), "--out", inside},
         fmt::format("the output folder {} and the install {} overlap (one lies inside the other); choose a "
                     "separate folder (the install is never written to)",
                     inside, install_dir())},
        {{"original", "extract", install_dir(), "--out", foreign},
         fmt::format(
             "the output folder {} is not empty and holds no previous run of the importer of the same "
             "kind (index.json of an extraction, original-pack.json of an original pack, or the "
             ".kestrel-import-partial of an interrupted one); choose an empty or new folder (a folder "
             "left by an interrupted run of an older version: delete it and run again)",
             foreign)},
        {{"original", "pack", install_dir(), "--out", foreign, "--edition", "copperline"},
         "--edition copperline is not extractable (use tinderbox or saltmarsh)"},
        {{"original", "pack", install_dir(), "--out", foreign, "--base", no_base},
         fmt::format("cannot load the base pack {}: {}/pack.toml: file not found", no_base, no_base)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ToolRun r = run_args(c.args);
        EXPECT_EQ(r.code, kExitRefused);
        EXPECT_EQ(r.err, c.text + "\n");
    }
    EXPECT_FALSE(fs::exists(inside));
    // The count of one is notes.txt, still alone in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.root() / "foreign"), {}), 1);
}

// The installed program itself: a pack beside a data folder, extending the base by its path from there,
// that the game's check accepts; the report of each part on stdout and a line per stage on stderr.
TEST_F(ToolsOnInstall, TheProgramWritesAPackTheGameAccepts) {
    // The test makes neither `data` nor `original`, so the program has to create both levels.
    const fs::path out = work.root() / "data" / "original";
    const fs::path stdout_file = work.root() / "stdout";
    const fs::path stderr_file = work.root() / "stderr";
    // The quotes keep a path with spaces in one piece for the shell; the paths themselves must
    // hold no single quote. `--base` is given because the program has no test context to take a
    // default from.
    const std::string command = fmt::format("'{}' original pack '{}' --out '{}' --base '{}' >'{}' 2>'{}'",
                                            KESTREL_TOOLS_PROGRAM, install_dir(), out.string(),
                                            KESTREL_BASE_PACK, stdout_file.string(), stderr_file.string());
    // `std::system` returns a wait status and not the exit code, so it is taken apart with the
    // wait macros, the normal exit being checked first.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(stderr_file);
    // The check returns a value only when it has something to report; `nullopt` is the accepting
    // answer.
    EXPECT_EQ(import::pack::find_original_pack_at((work.root() / "data").string(), "original"), std::nullopt);
    const std::string printed = read_text(stdout_file);
    EXPECT_TRUE(printed.starts_with(fmt::format("original pack written to {} (", out.string()))) << printed;
    EXPECT_NE(printed.find("  music: extracted"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_regular_file(out / "bgm" / "title.wav"));
    EXPECT_EQ(read_text(stderr_file), "") << "no progress lines unless stderr is a terminal";

    // In process, with the progress asked for: the earlier pack is replaced.
    const ToolRun again = run_args(
        {"original", "pack", install_dir(), "--out", out.string(), "--base", KESTREL_BASE_PACK}, true);
    // The folder is full by now, but with an earlier pack of the same kind, which the tool may
    // replace, unlike the foreign folder in the refusals.
    ASSERT_EQ(again.code, kExitDone) << again.err;
    // `run_tools` follows the flag it is handed and does not test the stream, so the lines appear
    // even on a string stream.
    EXPECT_EQ(again.err,
              "[1/6] PRIME.EXE tables read\n[2/6] portraits\n[3/6] terrain tiles\n[4/6] unit sprites\n"
              "[5/6] rules, music, screen frames and maps\n[6/6] officers and battles\n");
}

// Uses the joined `--out=` form and leaves `--base` to the default that `run_args` supplies.
TEST_F(ToolsOnInstall, ExtractWritesAnOverlayOfTheBasePacksPictures) {
    const fs::path out = work.root() / "overlay";
    const ToolRun r = run_args({"original", "extract", install_dir(), "--out=" + out.string()});
    ASSERT_EQ(r.code, kExitDone) << r.err;
    const auto doc = nlohmann::json::parse(read_text(out / "index.json"));
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(doc.at("files").empty());
    for (const auto& file : doc.at("files")) {
        // The path is relative to the overlay and to the base pack alike. It must name a file the
        // base has, or one that the base holds as Ogg: a listed bgm/x.wav passes when the base has
        // bgm/x.ogg.
        const std::string path = file.at("path");
        SCOPED_TRACE(path);
        EXPECT_TRUE(
            fs::is_regular_file(fs::path(KESTREL_BASE_PACK) / path) ||
            fs::is_regular_file(fs::path(KESTREL_BASE_PACK) / fs::path(path).replace_extension(".ogg")));
        EXPECT_EQ(file.at("size"), fs::file_size(out / path));
    }
    // The count printed has to agree with the entries of the index just read.
    EXPECT_EQ(r.out, fmt::format("overlay written to {} ({}, {} files listed in index.json)\n", out.string(),
                                 import::edition::display_name(import::edition::EditionId::tinderbox),
                                 doc.at("files").size()));
}

}  // namespace
}  // namespace kestrel::tools
