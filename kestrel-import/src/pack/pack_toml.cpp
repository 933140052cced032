/*
 * Builds the text of the pack's TOML description by appending lines to one string. Nothing is
 * produced unless `extends` passes its check. After that the order is fixed by TOML itself: a key
 * belongs to the last table header above it, so all top-level keys come before [presentation], and
 * the frame tables and [rules] follow. Optional keys and tables depend on what the input says was
 * converted.
 */
#include "kestrel/import/pack/pack_toml.hpp"

#include <filesystem>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/version.hpp"
#include "kestrel/text/utf8.hpp"
#include "kestrel/toml/write.hpp"

namespace kestrel::import::pack {

namespace {

using toml::toml_quote;

constexpr std::string_view kPackId = "original";
constexpr std::string_view kPackName = "Vardenholm 원작 모드";
constexpr std::string_view kLicense =
    "LicenseRef-Private (converted from the player's own copy; not redistributable)";
constexpr std::string_view kDescription =
    "보유한 원작에서 변환한 얼굴·유닛·지형 그림과 전투 맵, 원작 맵 위로 옮긴 전투를 기본 팩 위에 얹은 팩. "
    "변환되지 않은 것은 기본 팩에서 온다.";
constexpr std::uint32_t kCanvasWidth = 640;
constexpr std::uint32_t kCanvasHeight = 400;

using NamedArea = std::pair<std::string_view, Area>;

// Each area is x, y, width and height on the 640 by 400 canvas. The map, for example, covers x
// from 16 to 432 and y from 32 to 384. The names are written out as TOML keys, so renaming one
// changes the format.
constexpr NamedArea kBattleFrame[] = {
    {"map", {16, 32, 416, 352}},    {"info", {448, 74, 176, 196}},  {"title", {224, 8, 174, 16}},
    {"status", {448, 34, 78, 28}},  {"menu", {15, 7, 66, 18}},      {"allies", {528, 31, 32, 34}},
    {"enemies", {560, 31, 33, 34}}, {"weather", {594, 33, 28, 30}},
};

constexpr NamedArea kCampFrame[] = {
    {"view", {17, 15, 511, 322}},   {"portrait", {552, 24, 64, 80}}, {"gold", {568, 136, 52, 15}},
    {"level", {584, 160, 36, 15}},  {"place", {568, 200, 52, 15}},   {"caption", {12, 352, 244, 32}},
    {"clock", {270, 352, 100, 32}},
};

// These areas are relative to the status window, not the canvas, and have to stay inside the 512
// by 320 size that status_frame writes.
constexpr NamedArea kStatusFrame[] = {
    {"title", {8, 8, 288, 32}},        {"portrait", {320, 16, 64, 80}}, {"name", {400, 8, 80, 16}},
    {"level", {464, 32, 16, 16}},      {"lead", {456, 64, 24, 16}},     {"strength", {456, 96, 24, 16}},
    {"intellect", {456, 128, 24, 16}}, {"class", {320, 112, 64, 32}},   {"info", {314, 170, 188, 140}},
    {"page", {48, 272, 48, 32}},       {"pager", {96, 272, 32, 32}},    {"rest", {176, 272, 48, 32}},
    {"close", {240, 272, 48, 32}},
};

// Two columns, three rows of the status window's slots.
constexpr std::array<std::uint32_t, 2> kSlotOrigins[] = {{16, 64},   {160, 64}, {16, 128},
                                                         {160, 128}, {16, 192}, {160, 192}};

void line(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\n');
}

// The value is appended exactly as given: strings must go through toml_quote first, while arrays
// and numbers are passed ready-made. The key is not quoted either, so it must be a valid bare TOML
// key.
void key_line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append(" = ").append(value).push_back('\n');
}

// The header is passed with its brackets, and the areas become keys of that table directly after
// the image.
void frame_table(std::string& out, std::string_view header, std::string_view image,
                 std::span<const NamedArea> areas) {
    line(out, "");
    line(out, header);
    key_line(out, "image", toml_quote(image));
    for (const auto& [key, area] : areas)
        key_line(out, key, format_area(area));
}

// Differs from frame_table in the fixed size and in the slots, which form an array of tables.
void status_frame(std::string& out) {
    line(out, "");
    line(out, "[presentation.status_frame]");
    key_line(out, "image", toml_quote("ui/orig_status"));
    key_line(out, "size", "[512, 320]");
    for (const auto& [key, area] : kStatusFrame)
        key_line(out, key, format_area(area));
    // The slots have to come last, because the first double-bracket header ends the parent table
    // and later keys would fall into a slot. The second origin, 160 and 64, gives icon [160, 64,
    // 32, 32], level [160, 96, 32, 16] and troops [248, 72, 40, 16].
    for (const auto& [x, y] : kSlotOrigins) {
        line(out, "");
        line(out, "[[presentation.status_frame.slots]]");
        key_line(out, "icon", format_area({x, y, 32, 32}));
        key_line(out, "level", format_area({x, y + 32, 32, 16}));
        key_line(out, "troops", format_area({x + 88, y + 8, 40, 16}));
    }
}

// Looser than is_plain_relative_path: "../base" passes here, since the pack being extended may lie
// outside this pack's folder. Empty text, a leading slash, backslashes and colons are refused.
bool extends_acceptable(std::string_view extends) {
    if (extends.empty() || extends.front() == '/') return false;
    if (extends.find_first_of("\\:") != std::string_view::npos) return false;
    return !std::filesystem::path(extends).is_absolute();
}

}  // namespace

std::string format_area(const Area& area) {
    return fmt::format("[{}, {}, {}, {}]", area[0], area[1], area[2], area[3]);
}

// Makes any text fit for a TOML comment, which must be valid UTF-8 without control characters
// other than tab. A line break is replaced too, as the rest of the text would otherwise be read as
// TOML.
std::string comment_text(std::string_view text) {
    // U+FFFD, the replacement character, in UTF-8.
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = text::decode(text, pos);
        // Only one byte is skipped, so decoding picks up again at the next valid character and
        // each undecodable position gives one replacement.
        if (!decoded) {
            out.append(kReplacement);
            ++pos;
            continue;
        }
        const char32_t c = decoded->cp;
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            out.append(kReplacement);
        else
            out.append(text.substr(pos, decoded->len));
        // Advances by the length of the whole character, so a multi-byte one is copied in one
        // piece.
        pos += decoded->len;
    }
    return out;
}

std::expected<std::string, std::string> write_pack_toml(const PackTomlInput& in) {
    if (!extends_acceptable(in.extends))
        return std::unexpected(
            fmt::format("`extends` must be a relative directory with `/` separators, got `{}`", in.extends));

    std::string out;
    line(out, fmt::format(
                  "# Original mode, written by `kestrel-tools original pack` ({}) from the player's own copy",
                  tool_version_text()));
    line(out,
         fmt::format("# of Morrowick's Kaldrum Vardenholm ({}). It holds converted game art: keep it on this",
                     edition::id_text(in.edition)));
    line(out, "# computer, do not share or commit it. Run the importer again to rebuild it; hand edits are");
    line(out, "# lost. What is converted and how: original-pack.json and docs/ORIGINAL_DATA.md.");
    line(out, "");
    key_line(out, "id", toml_quote(kPackId));
    key_line(out, "name", toml_quote(kPackName));
    key_line(out, "version", toml_quote(converter_version()));
    key_line(out, "license", toml_quote(kLicense));
    key_line(out, "description", toml_quote(kDescription));
    // The checked value is written unchanged; the check above only accepts or refuses it and does
    // not normalise it.
    key_line(out, "extends", toml_quote(in.extends));

    if (in.maps) key_line(out, "maps", std::string("[").append(toml_quote("maps/original.toml")).append("]"));
    // Without battles the key is left out, not written as an empty array. The comma after the last
    // path is valid in a TOML array.
    if (!in.battles.empty()) {
        line(out, "battles = [");
        for (const std::string& path : in.battles)
            line(out, "  " + toml_quote(path) + ",");
        line(out, "]");
    }
    if (!in.dramas.empty()) {
        std::string list;
        for (const std::string& path : in.dramas)
            list += (list.empty() ? "" : ", ") + toml_quote(path);
        key_line(out, "dramas", "[" + list + "]");
    }
    if (in.campaign) key_line(out, "campaign", toml_quote("campaign.toml"));
    if (in.officers) key_line(out, "officers", toml_quote("officers.toml"));

    line(out, "");
    line(out, "[presentation]");
    // Must stand before the frames: once a subtable header is written, a canvas key would belong
    // to that frame.
    key_line(out, "canvas", fmt::format("[{}, {}]", kCanvasWidth, kCanvasHeight));
    if (in.battle_frame)
        frame_table(out, "[presentation.battle_frame]", "ui/orig_battle_frame", kBattleFrame);
    if (in.camp_frame) frame_table(out, "[presentation.camp_frame]", "ui/orig_camp_frame", kCampFrame);
    if (in.status_frame) status_frame(out);

    // An empty [rules] table is never written. The entry keys go out unquoted, the paths quoted.
    if (!in.rules.empty()) {
        line(out, "");
        line(out, "[rules]");
        for (const RulesEntry& entry : in.rules)
            key_line(out, entry.key, toml_quote(entry.path));
    }
    return out;
}

}  // namespace kestrel::import::pack
