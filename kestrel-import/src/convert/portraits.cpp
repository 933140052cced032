/*
 * Gives officers of the base game data the portrait of the roster officer with the same name.
 * ROSTR.Q9 supplies the portrait number, VISAGE.Q9 the picture and the palette its colours; the
 * PNG goes to the sink under the officer's portrait key. A missing or invalid source file ends the
 * step with a Failed report, while an unreadable install or a failed write is returned as an
 * error. An officer without one clear match is listed as unmatched and the loop goes on.
 */
#include "kestrel/import/convert/portraits.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/table6/archive.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::kManifestFile;
using pack::officer_name;
using pack::officer_name_matches;
using pack::OfficerName;
using pack::OutputSink;
using pack::RosterNameRules;

namespace {

// Compares ASCII ranges directly, so the answer does not depend on the locale, and a dot, a slash
// or a byte of a multi-byte character is refused.
bool plain_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

ImportError unreadable(install::FileError error) {
    return ImportError{ImportError::InstallUnreadable{std::move(error)}};
}

// The step ends early: nothing written, the base pack's portraits stay.
PortraitsOutcome failed(PortraitsOutcome out, std::string summary, std::string error) {
    // The outcome comes in by value and goes back out, so what the report already holds stays in
    // it.
    out.report.status = ImportStatus::Failed;
    out.report.summary = std::move(summary);
    out.report.errors.push_back(std::move(error));
    return out;
}

std::string candidates_text(const std::vector<RosterCandidate>& candidates) {
    std::vector<std::string> items;
    for (const RosterCandidate& c : candidates)
        items.push_back(fmt::format("record {} → portrait {}", c.record, c.portrait));
    return fmt::format("{}", fmt::join(items, ", "));
}

}  // namespace

bool is_plain_file_name(std::string_view key) {
    // The key becomes part of a path, so `../x` and `a.b` must fail here. The empty key needs its
    // own test because all_of is true for an empty range.
    return !key.empty() && std::ranges::all_of(key, plain_character);
}

std::optional<std::string> portrait_path(std::string_view key) {
    if (!is_plain_file_name(key)) return std::nullopt;
    return fmt::format("gfx/portraits/{}.png", key);
}

// Candidates that agree on the portrait count as one match, since the picture is the same
// whichever is meant. Records 5 and 9 that both have portrait 12 give record 5; with portraits 12
// and 40 the result is SeveralRosterOfficers with both.
RosterOfficerMatch match_roster_officer(const OfficerName& officer, const rostr::Roster& roster,
                                        edition::EditionId edition, const RosterNameRules& rules) {
    std::vector<RosterCandidate> candidates;
    for (const rostr::RosterOfficer& r : roster.officers)
        if (officer_name_matches(officer, r, edition, rules)) candidates.push_back({r.index, r.portrait});
    if (candidates.empty()) return NoRosterOfficer{};
    const std::uint16_t portrait = candidates.front().portrait;
    if (std::ranges::all_of(candidates, [&](const RosterCandidate& c) { return c.portrait == portrait; }))
        return candidates.front();
    return SeveralRosterOfficers{std::move(candidates)};
}

std::expected<PortraitsOutcome, ImportError> convert_portraits(
    const install::InstallFolder& install, std::uint8_t dos_edition, edition::EditionId edition,
    const PortraitPalette& palette, const load::BaseGameData& chain, OutputSink& sink, ImportReport report) {
    PortraitsOutcome out{std::move(report), {}, {}};
    // Tested before the install is read; the loop below dereferences the palette without another
    // test.
    if (!palette) return failed(std::move(out), "no palette", palette.error());

    auto roster_bytes = install.read_source("ROSTR.Q9", out.report.sources);
    // Two levels of failure: the outer one is a file that could not be read and ends the import
    // step with an error, the inner one is a file that is not there and gives only a Failed
    // report.
    if (!roster_bytes) return std::unexpected(unreadable(std::move(roster_bytes).error()));
    if (!*roster_bytes) return failed(std::move(out), "ROSTR.Q9 missing", "ROSTR.Q9 missing");
    auto roster = rostr::Roster::parse(**roster_bytes, dos_edition == 1);
    if (!roster) return failed(std::move(out), "ROSTR.Q9 invalid", roster.error().text());

    auto visage_bytes = install.read_source("VISAGE.Q9", out.report.sources);
    if (!visage_bytes) return std::unexpected(unreadable(std::move(visage_bytes).error()));
    if (!*visage_bytes) return failed(std::move(out), "VISAGE.Q9 missing", "VISAGE.Q9 missing");
    auto visage = table6::Table6Archive::parse(**visage_bytes);
    if (!visage) return failed(std::move(out), "VISAGE.Q9 invalid", visage.error().text());

    // Keys whose PNG has reached the sink. An officer who is unmatched or whose entry cannot be
    // decoded adds nothing, so a later officer with the same key still gets a try.
    std::set<std::string, std::less<>> written;
    auto unmatched = [&](const load::OfficerSummary& o, std::string reason) {
        out.unmatched.push_back({o.id, std::move(reason)});
    };
    for (const load::OfficerSummary& o : chain.officer_summaries) {
        const auto path = portrait_path(o.portrait);
        if (!path) {
            unmatched(o, fmt::format("portrait key `{}` is not a plain file name", o.portrait));
            continue;
        }
        // Officers who share a portrait get it once.
        if (written.contains(o.portrait)) continue;
        const RosterOfficerMatch match = match_roster_officer(officer_name(o), *roster, edition);
        if (std::holds_alternative<NoRosterOfficer>(match)) {
            unmatched(o, "no ROSTR officer of that name");
            continue;
        }
        if (const auto* several = std::get_if<SeveralRosterOfficers>(&match)) {
            unmatched(o, fmt::format("several ROSTR officers of that name: {}",
                                     candidates_text(several->candidates)));
            continue;
        }
        const RosterCandidate found = std::get<RosterCandidate>(match);
        auto png = table6::table6_entry_png(*visage, found.portrait, *palette, png::Deflate::stored);
        if (!png) {
            // A bad archive entry costs only this officer, who then appears in neither the
            // portraits nor the unmatched list; the error also keeps the final status from being
            // Extracted.
            out.report.errors.push_back(
                fmt::format("{}: VISAGE.Q9 entry {}: {}", o.id, found.portrait, png.error()));
            continue;
        }
        // A failed write leaves at once, and the report gathered so far is dropped with the
        // outcome.
        if (auto w = sink.write(*path, std::move(*png)); !w) return std::unexpected(std::move(w).error());
        written.insert(o.portrait);
        out.report.outputs += 1;
        out.portraits.push_back({o.id, found.record, found.portrait});
    }

    out.report.summary = fmt::format("{} of {} officers have their original portrait", out.portraits.size(),
                                     chain.officer_summaries.size());
    if (!out.unmatched.empty())
        out.report.notes.push_back(fmt::format(
            "{} officers keep the base pack's portrait (the base pack's own characters, or names the release "
            "does not have); listed in {}",
            out.unmatched.size(), kManifestFile));
    // Only errors lower the status; unmatched officers do not. One bad entry beside three written
    // portraits gives Partial, and the same error with no outputs gives Failed.
    if (out.report.errors.empty())
        out.report.status = ImportStatus::Extracted;
    else
        out.report.status = out.report.outputs > 0 ? ImportStatus::Partial : ImportStatus::Failed;
    return out;
}

}  // namespace kestrel::import::convert
