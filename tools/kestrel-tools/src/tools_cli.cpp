/*
 * Parses the converter's command line and runs one of three commands over an install folder,
 * reporting on the streams it is handed and returning an exit code. run_tools handles the general
 * help and the command word, parse_command turns the rest into Arguments, and edition_choice turns
 * an edition id into a number before convert starts. convert loads the base pack, works out how
 * the output refers to it, and writes either a pack or an overlay. Failures travel up as
 * std::expected errors: bad arguments end in usage, a failed load or conversion in refused.
 */
#include "tools_cli.hpp"

#include <array>
#include <expected>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "kestrel/import/edition/json.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/check.hpp"
#include "kestrel/import/pack/folder.hpp"
#include "kestrel/json/ordered.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::tools {
namespace {

namespace fs = std::filesystem;
using import::edition::EditionId;

// Printed in the middle of both the general help and the `original` help, so those two share one
// copy of the syntax. The help of each single command repeats its own usage line, which has to be
// kept in step by hand.
constexpr std::string_view kUsage =
    "Usage:\n"
    "  kestrel-tools original probe <install>\n"
    "  kestrel-tools original pack <install> --out <folder> [--base <pack folder>] [--edition <id>]\n"
    "  kestrel-tools original extract <install> --out <dir> [--base <pack folder>] [--edition <id>]\n";

constexpr std::string_view kGeneralIntro =
    "kestrel-tools: converts the player's own copy of the original game into folders the game reads.\n"
    "\n";

constexpr std::string_view kGeneralHelp =
    "\n"
    "Commands:\n"
    "  original probe    identify the edition of the install folder and print what was found, as JSON\n"
    "  original pack     convert the install into an original-mode pack folder, music included\n"
    "                    (play it with `kestrel --data <folder>`)\n"
    "  original extract  convert the install's pictures and music into an overlay folder with index.json\n"
    "                    (used with `kestrel --original <dir>`, over the game's own pack)\n"
    "\n"
    "Options:\n"
    "  --help            this text; `kestrel-tools original <command> --help` tells one command's\n"
    "  --out <folder>    the folder to write: new, empty, or holding an earlier run of the same command\n"
    "  --base <folder>   the base pack to convert against (default: the data/base the game finds)\n"
    "  --edition <id>    take the install as this edition instead of identifying it\n"
    "                    (tinderbox or saltmarsh convert)\n"
    "\n"
    "Exit codes: 0 done; 1 the conversion or the data refused, with the reason on stderr; 2 bad arguments.\n"
    "The folders hold your own copy's data: keep them on your computer. See docs/ORIGINAL_DATA.md.\n";

constexpr std::string_view kOriginalIntro =
    "kestrel-tools original: the player's own copy of the original game, converted for the game.\n"
    "\n";

constexpr std::string_view kOriginalHelp =
    "\n"
    "Options: --help, --out <folder>, --base <folder>, --edition <id>; each command's --help tells more.\n";

constexpr std::string_view kProbeHelp =
    "Usage: kestrel-tools original probe <install>\n"
    "\n"
    "Identifies the edition of the install folder and prints the identification as JSON: its id, name,\n"
    "confidence and the evidence it rests on. Nothing is written.\n"
    "\n"
    "Options:\n"
    "  --help   this text\n";

constexpr std::string_view kPackHelp =
    "Usage: kestrel-tools original pack <install> --out <folder> [--base <pack folder>] [--edition <id>]\n"
    "\n"
    "Converts the install into an original-mode pack folder that extends the base pack: rules, officers,\n"
    "maps, campaign and battles, pictures and the rendered music, with original-pack.json recording what\n"
    "each part converted. Play it with `kestrel --data <folder>`.\n"
    "\n"
    "Options:\n"
    "  --out <folder>    the folder to write: new, empty, or holding an earlier original pack (replaced);\n"
    "                    it must not lie inside the install nor hold it\n"
    "  --base <folder>   the base pack the converted pack extends (default: the data/base the game finds);\n"
    "                    the pack names it by its path from the out folder\n"
    "  --edition <id>    take the install as this edition: tinderbox or saltmarsh\n"
    "  --help            this text\n";

constexpr std::string_view kExtractHelp =
    "Usage: kestrel-tools original extract <install> --out <dir> [--base <pack folder>] [--edition <id>]\n"
    "\n"
    "Converts the install's pictures and music into an overlay folder: the files that stand in for the\n"
    "base pack's own, under the same paths, and index.json listing each with its size and SHA-256. The\n"
    "game looks them up before its pack with `kestrel --original <dir>` or VARDENHOLM_ORIGINAL.\n"
    "\n"
    "Options:\n"
    "  --out <dir>       the folder to write: new, empty, or holding an earlier extraction (replaced);\n"
    "                    it must not lie inside the install nor hold it\n"
    "  --base <folder>   the base pack whose files the overlay stands in for (default: the data/base the\n"
    "                    game finds)\n"
    "  --edition <id>    take the install as this edition: tinderbox or saltmarsh\n"
    "  --help            this text\n";

// A refusal of the command line: its one-line reason and the command whose help tells more.
struct Usage {
    std::string reason;
    // The words that follow `kestrel-tools` in the hint, such as `original pack`. Empty points to
    // the general help.
    std::string command;
};

enum class Command : std::uint8_t { probe, pack, extract };

// What parse_command has read. Without help, an install argument was given, and out is set for
// pack and extract. With help, the other fields hold whatever came before the flag, unchecked.
struct Arguments {
    Command command = Command::probe;
    bool help = false;
    std::string install;
    // The three optionals tell an option that was not given from one that was. A set one is not
    // empty, since parse_command refuses empty values.
    std::optional<std::string> out;
    std::optional<std::string> base;
    std::optional<std::string> edition;
};

std::string_view command_name(Command command) {
    switch (command) {
        case Command::probe:
            return "original probe";
        case Command::pack:
            return "original pack";
        case Command::extract:
            // Leaves the switch for the return below it, so every path returns a value. Having no
            // default lets a compiler warn when a new command is not handled here.
            break;
    }
    return "original extract";
}

std::string_view help_of(Command command) {
    switch (command) {
        case Command::probe:
            return kProbeHelp;
        case Command::pack:
            return kPackHelp;
        case Command::extract:
            break;
    }
    return kExtractHelp;
}

// Reads the arguments after the command word in one pass from left to right, so the first problem
// met is the one reported. The checks for missing arguments wait until the end, because the
// install folder and the options may come in any order.
std::expected<Arguments, Usage> parse_command(Command command, std::span<const std::string> args) {
    Arguments parsed;
    parsed.command = command;
    const std::string name(command_name(command));
    const bool converts = command != Command::probe;
    // Pointers to members tie each option name to its field, so one loop body parses, checks for
    // repeats and stores all three.
    const std::array<std::pair<std::string_view, std::optional<std::string> Arguments::*>, 3> options = {{
        {"--out", &Arguments::out},
        {"--base", &Arguments::base},
        {"--edition", &Arguments::edition},
    }};
    bool have_install = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help ends the parse at once, so a missing install folder or anything after the flag no
        // longer matters. An error before it still wins: `original pack --bogus --help` is refused
        // for `--bogus`.
        if (a == "--help" || a == "-h") {
            parsed.help = true;
            return parsed;
        }
        // A lone `-` counts as a positional argument, not as an option.
        if (!a.starts_with("-") || a == "-") {
            if (have_install) return std::unexpected(Usage{fmt::format("unexpected argument `{}`", a), name});
            parsed.install = a;
            have_install = true;
            continue;
        }
        // Splits at the first `=` only: in `--out=a=b` it sits at index 5, so the key is `--out`
        // and the value `a=b`. With no `=`, find gives npos and substr returns the whole argument.
        const std::string_view key = std::string_view(a).substr(0, a.find('='));
        const auto option = std::ranges::find(options, key, &decltype(options)::value_type::first);
        // For probe every option but help is unknown, even those in the table.
        if (option == options.end() || !converts)
            return std::unexpected(Usage{fmt::format("unknown option `{}` for `{}`", key, name), name});
        std::optional<std::string>& slot = parsed.*(option->second);
        if (slot) return std::unexpected(Usage{fmt::format("`{}` given twice", key), name});
        std::string value;
        // A key shorter than the argument means an `=` follows it. `--out=` therefore gets an
        // empty value and is refused below, instead of taking the next argument as its value.
        if (key.size() < a.size()) {
            value = a.substr(key.size() + 1);
        } else if (i + 1 < args.size()) {
            // Advancing i here keeps the loop from reading the value again as an argument of its
            // own.
            value = args[++i];
        }
        // One check covers an option at the end of the line, a bare `--out=` and an empty string
        // passed as the value.
        if (value.empty())
            return std::unexpected(Usage{
                fmt::format("`{}` needs a {}", key, key == "--edition" ? "edition id" : "folder"), name});
        slot = std::move(value);
    }
    if (!have_install)
        return std::unexpected(Usage{fmt::format("`{}` needs the install folder", name), name});
    if (converts && !parsed.out)
        return std::unexpected(Usage{fmt::format("`{}` needs `--out <folder>`", name), name});
    return parsed;
}

// The edition choice of the converter: 255 identifies the edition; an id forces it.
std::expected<std::uint8_t, std::string> edition_choice(const std::optional<std::string>& edition) {
    if (!edition) return 255;
    // The comparison is exact, so case matters. This only checks that the id is known, not that
    // its edition can be converted. The ids in the error text are written out separately, so a new
    // one must be added in both places.
    for (const EditionId id : {EditionId::marbleglass, EditionId::tinderbox, EditionId::saltmarsh,
                               EditionId::copperline, EditionId::unknown})
        if (import::edition::id_text(id) == *edition) return static_cast<std::uint8_t>(id);
    return std::unexpected(fmt::format(
        "unknown edition `{}` (the ids are marbleglass, tinderbox, saltmarsh, copperline, unknown)",
        *edition));
}

// The base pack loaded from its folder, with the converter's record of it.
struct Base {
    fs::path folder;
    load::LoadedPack pack;
    std::string fingerprint;
};

// Loads the pack, then takes its fingerprint through the same reader. Either failure becomes a
// message that names the folder.
std::expected<Base, std::string> load_base(const fs::path& folder) {
    const load::PackFileReader reader = load::disk_reader(folder);
    auto pack = load::load_pack(reader);
    if (!pack)
        return std::unexpected(fmt::format("cannot load the base pack {}: {}", folder.string(),
                                           load::disk_error_text(folder, pack.error())));
    auto fingerprint = import::pack::base_pack_fingerprint(*pack, reader);
    if (!fingerprint)
        return std::unexpected(fmt::format("cannot read the base pack {}: {}", folder.string(),
                                           load::disk_error_text(folder, fingerprint.error())));
    // The pack is moved only now, after the fingerprint has been computed from it.
    return Base{folder, std::move(*pack), std::move(*fingerprint)};
}

// Every file of the base pack, by pack-relative path.
std::set<std::string, std::less<>> base_files(const fs::path& folder) {
    // The transparent comparator lets the set be searched with a string_view without building a
    // string first.
    std::set<std::string, std::less<>> files;
    std::error_code ec;
    // The overloads taking an error_code report failures through ec instead of throwing. An error
    // while opening or advancing ends the walk, and the paths gathered so far are returned.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.insert(fs::relative(it->path(), folder, ec).generic_string());
    return files;
}

// Steps count from 1, so step 1 reads stages[0] and step 6 reads stages[5]. Zero or a step above 6
// gives an empty text instead of an index outside the array. The total of 6 in progress_lines is
// written by hand and must change along with this array.
std::string_view stage_text(unsigned step) {
    constexpr std::array<std::string_view, 6> stages = {"PRIME.EXE tables read",
                                                        "portraits",
                                                        "terrain tiles",
                                                        "unit sprites",
                                                        "rules, music, screen frames and maps",
                                                        "officers and battles"};
    return step >= 1 && step <= stages.size() ? stages[step - 1] : "";
}

// With progress off, the callback returned is empty. Otherwise it holds a reference to context and
// must not outlive it; convert passes it straight into the conversion call, while its caller's
// context still exists.
kestrel::import::pack::ConversionProgressCallback progress_lines(const ToolContext& context) {
    if (!context.progress) return {};
    return [&context](unsigned step) {
        // Flushed so that each line shows as soon as its step is reported, even on a stream that
        // buffers.
        context.err << fmt::format("[{}/6] {}\n", step, stage_text(step)) << std::flush;
    };
}

// Prints a line for each asset entry with its status and any summary, then its errors, indented
// further. These errors do not change the exit code: convert returns kExitDone after this call.
void print_parts(const ToolContext& context, const import::pack::OriginalPackManifest& manifest) {
    for (const auto& [key, report] : manifest.assets) {
        context.out << fmt::format("  {}: {}", key, import::pack::status_text(report.status));
        if (!report.summary.empty()) context.out << " — " << report.summary;
        context.out << '\n';
        for (const std::string& error : report.errors)
            context.out << "    " << error << '\n';
    }
}

// Returns the exit code so that a caller can report and leave in one statement.
int refused(const ToolContext& context, std::string_view text) {
    context.err << text << '\n';
    return kExitRefused;
}

// Once the folder opens, the result is kExitDone whatever edition was identified, so a script has
// to read the JSON, not the exit code, to learn the outcome.
int probe(const Arguments& args, const ToolContext& context) {
    auto folder = import::install::InstallFolder::open(text::path_from_utf8(args.install));
    if (!folder) return refused(context, folder.error().text());
    const auto identification = import::edition::identify_edition(*folder);
    context.out << json::write_pretty(import::edition::to_json(identification)) << '\n';
    return kExitDone;
}

// Expects the pack or extract command; any command other than pack takes the extract branch at the
// end.
int convert(const Arguments& args, std::uint8_t choice, const ToolContext& context) {
    // Dereferenced without a test because parse_command refuses pack and extract when `--out` is
    // missing.
    const fs::path out = text::path_from_utf8(*args.out);
    auto base = load_base(args.base ? text::path_from_utf8(*args.base) : context.default_base);
    if (!base) return refused(context, base.error());
    // Depends on both the output path and the base folder and can fail, so it is settled before
    // any conversion starts.
    const auto extends = import::pack::extends_from(out, base->folder);
    if (!extends) return refused(context, extends.error());
    load::BaseGameData chain = load::assemble_game_data(base->pack, *extends, choice);
    // The fingerprint and the music flag are set before the branch because both conversions
    // receive this chain. The art flag is set for a pack only.
    chain.base_fingerprint = base->fingerprint;
    chain.music_flag = true;
    if (args.command == Command::pack) {
        // Both arts are written: the player picks one in the game's settings.
        chain.art_flag = true;
        auto manifest = import::pack::convert_install_to_folder(text::path_from_utf8(args.install), out,
                                                                chain, progress_lines(context));
        if (!manifest) return refused(context, manifest.error().text());
        context.out << fmt::format("original pack written to {} ({}, {} files, extends {})\n", out.string(),
                                   manifest->edition.name, manifest->files.size() + 1, manifest->extends);
        print_parts(context, *manifest);
        return kExitDone;
    }
    // Unlike pack, extract is also handed the list of the base pack's files.
    auto index = import::pack::extract_install_to_folder(text::path_from_utf8(args.install), out, chain,
                                                         base_files(base->folder), progress_lines(context));
    if (!index) return refused(context, index.error().text());
    context.out << fmt::format("overlay written to {} ({}, {} files listed in {})\n", out.string(),
                               index->edition.name, index->files.size(), import::pack::kOverlayIndexFile);
    return kExitDone;
}

// For the command `original pack` the hint reads `kestrel-tools original pack --help`. For an
// empty one the separating space is dropped too, which gives `kestrel-tools --help`.
int usage(const ToolContext& context, const Usage& refusal) {
    context.err << fmt::format("kestrel-tools: {} (see `kestrel-tools {}--help`)\n", refusal.reason,
                               refusal.command.empty() ? std::string() : refusal.command + " ");
    return kExitUsage;
}

}  // namespace

// Prefers data/base beside the executable, but only if it holds a pack.toml. Otherwise it returns
// data/base relative to the current directory without looking there, so a missing pack comes to
// light only when load_base tries to read it.
fs::path default_base_pack() {
    std::error_code ec;
    const auto exe = text::executable_path();
    if (exe && exe->has_parent_path()) {
        const fs::path beside = exe->parent_path() / "data" / "base";
        // With ec passed in, a failed lookup counts as no file instead of throwing.
        if (fs::is_regular_file(beside / "pack.toml", ec)) return beside;
    }
    return fs::path("data") / "base";
}

// Works through the arguments by position, and each index is read only after the size has been
// checked for it.
int run_tools(std::span<const std::string> args, const ToolContext& context) {
    if (args.empty()) return usage(context, {"no command given", ""});
    if (args[0] == "--help" || args[0] == "-h") {
        context.out << kGeneralIntro << kUsage << kGeneralHelp;
        return kExitDone;
    }
    if (args[0] != "original") return usage(context, {fmt::format("unknown command `{}`", args[0]), ""});
    if (args.size() < 2)
        return usage(context, {"`original` needs a command: probe, pack or extract", "original"});
    if (args[1] == "--help" || args[1] == "-h") {
        context.out << kOriginalIntro << kUsage << kOriginalHelp;
        return kExitDone;
    }
    // Built once, on the first call that gets this far. The keys are views of string literals, so
    // they stay valid for the whole run.
    static const std::map<std::string_view, Command> commands = {
        {"probe", Command::probe}, {"pack", Command::pack}, {"extract", Command::extract}};
    const auto command = commands.find(args[1]);
    if (command == commands.end())
        return usage(context, {fmt::format("unknown command `original {}`", args[1]), "original"});
    // At least two arguments are certain here, so subspan(2) is valid; it may be empty, and the
    // parser then asks for the install folder.
    auto parsed = parse_command(command->second, args.subspan(2));
    if (!parsed) return usage(context, parsed.error());
    // Tested before the edition is looked up, so `--edition nope --help` prints the help instead
    // of refusing the id.
    if (parsed->help) {
        context.out << help_of(parsed->command);
        return kExitDone;
    }
    // Probe leaves before edition_choice, since it accepts no `--edition`.
    if (parsed->command == Command::probe) return probe(*parsed, context);
    auto choice = edition_choice(parsed->edition);
    // An unknown id counts as a bad argument and gives kExitUsage, before the base pack is loaded.
    if (!choice) return usage(context, {choice.error(), std::string(command_name(parsed->command))});
    return convert(*parsed, *choice, context);
}

}  // namespace kestrel::tools
