/*
 * Works out which edition of the game a folder holds and collects the evidence for the verdict.
 * identify_edition goes from the most telling sign to the weakest: the launcher, a header text in
 * the marker file, the byte statistics of the text files, then disk image headers, and the first
 * that settles the matter ends the search. Evidence lines gathered on the way are passed along, so
 * an unknown result still explains what was found. A user's own choice is handled apart, by
 * wrapping the automatic result.
 */
#include "kestrel/import/edition/identify.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/import/edition/disk_image.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/ls11/archive.hpp"
#include "kestrel/import/text/legacy.hpp"

namespace kestrel::import::edition {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::string_view launcher_name = "Vardenholm1_Launcher.exe";
// The store's application number of the re-release.
constexpr std::string_view store_app_number = "7305112";
constexpr std::string_view marker_name = "VOL1.Q9I";
constexpr std::array<std::string_view, 7> text_files = {"PLOT0.Q9", "PLOT1.Q9",  "PLOT2.Q9", "PLOT3.Q9",
                                                        "PLOT4.Q9", "GENRL0.Q9", "ROSTR.Q9"};

// Missing and unreadable files look alike here.
std::optional<Bytes> read_if_readable(const install::InstallFolder& folder, std::string_view name) {
    auto read = folder.read_file(name);
    if (!read || !*read) return std::nullopt;
    return std::move(**read);
}

// A header text that could not be encoded never matches, rather than being searched for as an
// empty run of bytes.
bool contains(ByteView haystack, const std::optional<Bytes>& needle) {
    if (!needle) return false;
    return std::search(haystack.begin(), haystack.end(),
                       std::boyer_moore_horspool_searcher(needle->begin(), needle->end())) != haystack.end();
}

// Encoded once, on the first call, and kept for the life of the program, so the returned reference
// stays valid.
const std::optional<Bytes>& korean_header_bytes() {
    static const std::optional<Bytes> bytes = encode_legacy_strict(0, korean_disk_header);
    return bytes;
}

const std::optional<Bytes>& japanese_header_bytes() {
    static const std::optional<Bytes> bytes = text::encode_shift_jis(japanese_disk_header);
    return bytes;
}

// The byte-pair counts of the text files. Each text is fed in pieces (the entries of an archive) as
// if it were one run of bytes, so a pair may straddle two pieces; a new text starts afresh.
class PairCounter {
  public:
    std::uint64_t shared = 0;       // both bytes in 0xA1..0xFE: EUC-KR or Big5
    std::uint64_t big5_only = 0;    // a trail byte in 0x40..0x7E, which only Big5 has
    std::uint64_t hangul = 0;       // in the EUC-KR Hangul block (lead 0xB0..0xC8)
    std::uint64_t double_byte = 0;  // any lead byte 0x81..0xFE with the byte after it

    // Drops a byte still held from the text before, so that the end of one file cannot pair with
    // the start of the next. The counts are kept, as they add up over all files.
    void start_text() {
        pair_lead_ = no_byte;
        hangul_lead_ = no_byte;
    }

    // Two independent scans see each byte, because they recover differently from a byte that does
    // not fit: see pair_scan and hangul_scan.
    void feed(ByteView bytes) {
        for (std::uint8_t b : bytes) {
            pair_scan(b);
            hangul_scan(b);
        }
    }

  private:
    // A byte value, or no_byte while no byte is held.
    static constexpr int no_byte = -1;

    static bool in(int b, int lo, int hi) { return b >= lo && b <= hi; }

    // Counts pairs and finds its place again after a mismatch. For 0x41 0xB0 0xA1, the first two
    // bytes are no pair, so 0xB0 becomes the new lead and then counts as shared with 0xA1. A
    // counted pair clears the lead, so no byte belongs to two pairs. The two trail ranges do not
    // overlap, so the order of the tests does not matter.
    void pair_scan(std::uint8_t trail) {
        const int lead = pair_lead_;
        if (lead == no_byte) {
            pair_lead_ = trail;
        } else if (in(lead, 0x81, 0xFE) && in(trail, 0x40, 0x7E)) {
            ++big5_only;
            pair_lead_ = no_byte;
        } else if (in(lead, 0xA1, 0xFE) && in(trail, 0xA1, 0xFE)) {
            ++shared;
            pair_lead_ = no_byte;
        } else {
            pair_lead_ = trail;  // the pair moves on by one byte
        }
    }

    // A lead byte uses up the byte after it, whatever that is: 0xB0 0x20 raises double_byte but
    // not hangul. Hence hangul never exceeds double_byte, and their ratio tells how much of the
    // double-byte text is Hangul.
    void hangul_scan(std::uint8_t b) {
        if (hangul_lead_ != no_byte) {
            ++double_byte;
            if (in(hangul_lead_, 0xB0, 0xC8) && in(b, 0xA1, 0xFE)) ++hangul;
            hangul_lead_ = no_byte;
        } else if (in(b, 0x81, 0xFE)) {
            hangul_lead_ = b;
        }
    }

    int pair_lead_ = no_byte;
    int hangul_lead_ = no_byte;
};

// A file that is an LS11 archive counts by its entries that decode; any other file by its bytes.
void count_file(ByteView file, PairCounter& counter) {
    counter.start_text();
    const auto archive = ls11::Ls11Archive::parse(file);
    if (!archive) {
        counter.feed(file);
        return;
    }
    for (std::size_t i = 0; i < archive->size(); ++i) {
        // An entry that does not decode is skipped without a fresh start, so a byte held from the
        // entry before it pairs with the next one that does.
        if (const auto entry = archive->entry(i)) counter.feed(*entry);
    }
}

// Kept out of line: g++ 12 inlines the string's copy of a long literal and then warns, wrongly, that it
// writes past the short-string buffer.
[[gnu::noinline]] void add_evidence(std::vector<std::string>& evidence, std::string_view line) {
    evidence.emplace_back(line);
}

// The DOS/V text scan. A verdict, or none with the evidence line that says why not.
std::optional<EditionIdentification> identify_dos_text(const install::InstallFolder& folder,
                                                       bool japanese_header,
                                                       std::vector<std::string>& evidence) {
    add_evidence(evidence, "DOS/V file family present (PRIME.EXE, PLOT0.Q9)");
    PairCounter counts;
    std::vector<std::string_view> read;
    for (std::string_view name : text_files) {
        const auto bytes = read_if_readable(folder, name);
        // An absent text file is no obstacle; the verdict rests on whatever could be read, and the
        // evidence line names those files.
        if (!bytes) continue;
        read.push_back(name);
        count_file(*bytes, counts);
    }
    evidence.push_back(fmt::format(
        "text in {}: {} EUC-KR/Big5 pairs, {} Big5-only pairs; {} of {} double-byte pairs in the EUC-KR "
        "Hangul "
        "block",
        fmt::join(read, ", "), counts.shared, counts.big5_only, counts.hangul, counts.double_byte));

    const std::uint64_t pairs = counts.shared + counts.big5_only;
    const std::uint64_t b = counts.big5_only;
    const std::uint64_t h = counts.hangul;
    const std::uint64_t d = counts.double_byte;
    // With the Japanese header present, the refusal gives that as its reason in place of the
    // caller's text. The empty result sends identify_edition on to the disk images.
    auto not_identified = [&](std::string_view without_header) {
        evidence.push_back(japanese_header
                               ? "Japanese DOS/V disk header without enough Korean text: a build we have not "
                                 "verified (not identified)"
                               : std::string(without_header));
        return std::nullopt;
    };
    constexpr std::string_view inconclusive = "text encoding inconclusive";
    // Also guards the next test: without any pairs, 6 * 0 >= 0 would hold and an install without
    // text would be taken for the Big5 edition.
    if (pairs < 32) return not_identified(inconclusive);
    // Big5-only pairs make up at least a sixth: of 600 pairs, 100 are enough and 99 are not.
    // Integer products avoid the rounding of a division.
    if (6 * b >= pairs) {
        if (japanese_header) return not_identified(inconclusive);
        // Moves the caller's evidence away, which is fine only because a verdict ends the search;
        // the paths without a verdict leave the list intact for later lines.
        return dos_edition_identification(EditionId::saltmarsh, Confidence::medium, std::move(evidence));
    }
    // More than one pair in fifty is too many for EUC-KR and, below a sixth, too few for Big5. Of
    // 600 pairs, 12 still pass as EUC-KR and 13 do not.
    if (50 * b > pairs) return not_identified(inconclusive);
    // At least four fifths of the double-byte pairs must be Hangul, for example 800 of 1000, and
    // the floor of 500 keeps a small sample from deciding. The Japanese header is required as
    // well, since the text alone does not settle the edition.
    if (h >= 500 && 5 * h >= 4 * d && japanese_header) {
        add_evidence(evidence, "Korean text on the Japanese DOS/V disk set: the Korean localisation");
        return dos_edition_identification(EditionId::tinderbox, Confidence::high, std::move(evidence));
    }
    return not_identified(
        "text looks like EUC-KR, but no known disk header was found: not identified (use --edition tinderbox "
        "to "
        "try anyway)");
}

// Changes only A to Z and leaves bytes outside ASCII as they are, independent of the locale.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The image lines of every file whose first bytes are a known disk image header, in listing order.
std::vector<std::string> disk_image_lines(const install::InstallFolder& folder) {
    std::vector<std::string> lines;
    for (const auto& [name, listed] : folder.files()) {
        const auto path = folder.file_path(name);
        // A file that cannot be found, opened, measured or read is passed over, so one bad file
        // does not stop the listing.
        if (!path) continue;
        std::ifstream file(*path, std::ios::binary);
        if (!file) continue;
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(*path, ec);
        if (ec) continue;
        Bytes header(disk_image_header_bytes);
        file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
        // A file shorter than the buffer sets the end and fail bits but not the bad bit, so it is
        // not skipped here.
        if (file.bad()) continue;
        // Cut to what was really read, because the probe judges by the header's length which
        // fields it may look at.
        header.resize(static_cast<std::size_t>(file.gcount()));

        const auto dot = name.rfind('.');
        const std::string extension =
            dot == std::string::npos ? std::string() : ascii_lower(name.substr(dot + 1));
        if (const auto image = probe_disk_image(header, size, extension))
            lines.push_back(fmt::format("{}: {} image ({})", name, text_of(image->kind), image->description));
    }
    return lines;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new enumerator is left out; unknown and
// any value outside the list reach the last line.
std::string_view id_text(EditionId id) {
    switch (id) {
        case EditionId::marbleglass:
            return "marbleglass";
        case EditionId::tinderbox:
            return "tinderbox";
        case EditionId::saltmarsh:
            return "saltmarsh";
        case EditionId::copperline:
            return "copperline";
        case EditionId::unknown:
            break;
    }
    return "unknown";
}

std::string_view display_name(EditionId id) {
    switch (id) {
        case EditionId::marbleglass:
            return "Steam 2017 (Ravenmoor, PC-98 emulation)";
        case EditionId::tinderbox:
            return "Korean DOS/V (Kaldrum Vardenholm)";
        case EditionId::saltmarsh:
            return "Traditional-Chinese DOS (KaldrumVardenholm)";
        case EditionId::copperline:
            return "PC-98 disk images";
        case EditionId::unknown:
            break;
    }
    return "unknown edition";
}

std::string_view confidence_word(Confidence confidence) {
    switch (confidence) {
        case Confidence::high:
            return "high";
        case Confidence::medium:
            return "medium";
        case Confidence::none:
            break;
    }
    return "none";
}

EditionIdentification identify_edition(const install::InstallFolder& folder) {
    // Decides at once, before any file is read, even if the folder holds DOS files or disk images
    // as well.
    if (folder.has_file(launcher_name)) {
        return {EditionId::marbleglass,
                std::string(display_name(EditionId::marbleglass)),
                Confidence::high,
                {fmt::format("{} present (launcher of Steam app {})", launcher_name, store_app_number)},
                false};
    }

    std::vector<std::string> evidence;
    bool japanese_header = false;
    if (const auto marker = read_if_readable(folder, marker_name)) {
        // The Korean header alone is enough for a verdict, while the Japanese one below only sets
        // a flag that the text scan weighs together with its counts.
        if (contains(*marker, korean_header_bytes())) {
            return dos_edition_identification(EditionId::tinderbox, Confidence::high,
                                              {fmt::format("{} contains the header text \"{}\" (EUC-KR)",
                                                           marker_name, korean_disk_header)});
        }
        if (contains(*marker, japanese_header_bytes())) {
            japanese_header = true;
            evidence.push_back(fmt::format("{} carries the Japanese DOS/V disk header \"{}\" (Shift-JIS)",
                                           marker_name, japanese_disk_header));
        } else {
            evidence.push_back(fmt::format("{} present but without a known DOS/V header text", marker_name));
        }
    }

    // Both names are needed before the text scan starts, and its first evidence line takes them as
    // given.
    if (folder.has_file("PRIME.EXE") && folder.has_file("PLOT0.Q9")) {
        if (auto found = identify_dos_text(folder, japanese_header, evidence)) return std::move(*found);
    }

    // The image lines become the whole evidence here; notes collected earlier about the marker or
    // the text are not carried over.
    if (auto images = disk_image_lines(folder); !images.empty()) {
        return {EditionId::copperline, std::string(display_name(EditionId::copperline)), Confidence::high,
                std::move(images), false};
    }

    if (evidence.empty()) add_evidence(evidence, "no known file of any edition in this folder");
    std::error_code ec;
    // The overload with an error code does not throw, and a folder that cannot be examined simply
    // counts as having no GAME sub-folder.
    if (std::filesystem::is_directory(folder.root() / "GAME", ec))
        add_evidence(evidence, "there is a GAME sub-folder: the DOS/V data usually lives there");
    return {EditionId::unknown, std::string(display_name(EditionId::unknown)), Confidence::none,
            std::move(evidence), false};
}

// Choice 0 is EUC-KR and 1 is Big5; any other number gives no result, the same as a caller sees
// for text that yields no bytes from the encoder.
std::optional<std::vector<std::uint8_t>> encode_legacy_strict(std::uint8_t choice, std::string_view text) {
    switch (choice) {
        case 0:
            return text::encode_euc_kr(text);
        case 1:
            return text::encode_big5(text);
        default:
            return std::nullopt;
    }
}

// Keeps the user's choice but claims no confidence of its own. The first evidence line records
// what the automatic result said, and that result's evidence follows in its old order, so a
// disagreement stays visible.
EditionIdentification forced_edition_identification(EditionId chosen,
                                                    const EditionIdentification& automatic) {
    EditionIdentification out{chosen, std::string(display_name(chosen)), Confidence::none, {}, true};
    out.evidence.reserve(automatic.evidence.size() + 1);
    out.evidence.push_back(fmt::format("chosen with --edition; identification said `{}` ({} confidence)",
                                       id_text(automatic.id), confidence_word(automatic.confidence)));
    out.evidence.insert(out.evidence.end(), automatic.evidence.begin(), automatic.evidence.end());
    return out;
}

// Builds the result for an edition that was found rather than chosen, hence the false at the end,
// where a forced one has true.
EditionIdentification dos_edition_identification(EditionId id, Confidence confidence,
                                                 std::vector<std::string> evidence) {
    return {id, std::string(display_name(id)), confidence, std::move(evidence), false};
}

}  // namespace kestrel::import::edition
