#pragma once

// original-pack.json: the record of what a conversion did, the last file it writes. A later run reads
// four of its fields back to tell whether the converted pack is still current.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/version.hpp"

namespace kestrel::import::pack {

inline constexpr std::string_view kManifestFile = "original-pack.json";
inline constexpr std::string_view kManifestFormat = "vardenholm-original-pack";
// The pack format this converter writes; a stored pack of another format is converted again.
inline constexpr std::uint32_t kPackFormat = 23;

// An officer who received his original portrait.
struct PortraitRecord {
    std::string officer;
    std::uint64_t rostr = 0;     // the roster record matched by name
    std::uint16_t portrait = 0;  // entry in VISAGE.Q9

    friend bool operator==(const PortraitRecord&, const PortraitRecord&) = default;
};

// A map cell whose original terrain code has no pack terrain, and the code whose terrain it got.
struct SubstituteCell {
    std::array<std::uint64_t, 2> cell{};  // column, row
    std::uint8_t code = 0;
    std::uint8_t used = 0;

    friend bool operator==(const SubstituteCell&, const SubstituteCell&) = default;
};

struct MapRecord {
    std::uint64_t number = 0;              // entry in FLDMAP.Q9
    std::string id;                        // the maps file's id, such as "fld_07"
    std::string name;                      // empty when the original has none
    std::array<std::uint64_t, 2> cells{};  // width, height
    std::uint64_t chip_set = 0;
    std::vector<SubstituteCell> stand_ins;

    friend bool operator==(const MapRecord&, const MapRecord&) = default;
};

struct BattleRecord {
    std::string id;
    std::string file;    // pack-relative path of the battle file
    std::string source;  // "{scenario file} scene {n} block {n}"
    std::string map;
    std::uint32_t turn_limit = 0;
    std::uint64_t units = 0;
    std::uint64_t treasures = 0;
    std::uint64_t events = 0;
    std::uint64_t base_events = 0;  // events of the base pack's battle
    std::vector<std::string> notes;

    friend bool operator==(const BattleRecord&, const BattleRecord&) = default;
};

// An officer changed or added from the roster.
struct OfficerChange {
    std::string officer;
    std::uint64_t rostr = 0;
    bool added = false;
    std::vector<std::string> changes;  // one line per value changed

    friend bool operator==(const OfficerChange&, const OfficerChange&) = default;
};

// An officer who kept the base pack's portrait, and why.
struct UnmatchedOfficer {
    std::string officer;
    std::string reason;

    friend bool operator==(const UnmatchedOfficer&, const UnmatchedOfficer&) = default;
};

struct OriginalPackManifest {
    std::string format{kManifestFormat};
    std::uint32_t format_version = kPackFormat;
    std::string tool = tool_version_text();
    edition::EditionIdentification edition;
    std::string extends;
    std::array<std::uint32_t, 2> canvas{640, 400};
    std::optional<std::string> base_fingerprint;
    std::map<std::string, ImportReport> assets;  // by part name
    std::vector<PortraitRecord> portraits;
    std::vector<MapRecord> maps;
    std::vector<BattleRecord> battles;
    std::vector<OfficerChange> officers;
    std::vector<UnmatchedOfficer> unmatched_officers;
    std::vector<std::string> files;  // every path written up to pack.toml, sorted, repeats kept

    friend bool operator==(const OriginalPackManifest&, const OriginalPackManifest&) = default;
};

// The file's text: two-space indented JSON in field order, one line feed at the end. Only a text that is
// no valid UTF-8 fails, as an Io error on original-pack.json.
[[nodiscard]] std::expected<std::string, ImportError> manifest_text(const OriginalPackManifest& manifest);

}  // namespace kestrel::import::pack
