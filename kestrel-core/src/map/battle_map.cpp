#include "kestrel/map/battle_map.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "kestrel/text/utf8.hpp"

namespace kestrel::map {

namespace {

// The index of `id` in `ids`, appending it when new; none when a new id would not fit a tile.
std::optional<std::uint16_t> intern(std::vector<std::string>& ids, std::string_view id) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<std::uint16_t>(i);
    if (ids.size() >= kMaxMapTerrains) return std::nullopt;
    ids.emplace_back(id);
    return static_cast<std::uint16_t>(ids.size() - 1);
}

// The lines of `rows` that hold anything but white space, trimmed.
std::vector<std::string_view> map_rows(std::string_view rows) {
    std::vector<std::string_view> out;
    while (!rows.empty()) {
        auto end = rows.find('\n');
        auto line = text::trim(rows.substr(0, end));
        if (!line.empty()) out.push_back(line);
        if (end == std::string_view::npos) break;
        rows.remove_prefix(end + 1);
    }
    return out;
}

// One scalar value at `pos`; a byte that starts no well-formed sequence counts as one character.
text::Decoded next_char(std::string_view s, std::size_t pos) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) return {static_cast<char32_t>(s[pos]), 1};
    if (auto d = text::decode(s, pos)) return *d;
    return {U'\uFFFD', 1};
}

// Resolves glyphs to tile indices, remembering each glyph's answer: a glyph resolves the same way
// wherever it stands, and the first cell that uses it is the one an error names. The terrain list is
// indexed once, so a map of many terrains costs no more per glyph than a map of few.
class GlyphTable {
  public:
    GlyphTable(const MapLegend& legend, std::span<const TerrainGlyph> terrain, BattleMap& map)
        : legend_(legend), map_(map) {
        ascii_.fill(kUnresolved);
        for (const auto& t : terrain) {
            by_glyph_.try_emplace(t.glyph, t.id);  // the first terrain with a glyph owns it
            terrain_ids_.insert(t.id);
        }
    }

    std::expected<std::uint16_t, MapTextError> tile(char32_t glyph, std::size_t x, std::size_t y) {
        if (glyph < ascii_.size()) {
            auto& slot = ascii_[glyph];
            if (slot == kUnresolved) {
                auto r = resolve(glyph, x, y);
                if (!r) return r;
                slot = *r;
            }
            return static_cast<std::uint16_t>(slot);
        }
        if (auto it = other_.find(glyph); it != other_.end()) return it->second;
        auto r = resolve(glyph, x, y);
        if (r) other_.emplace(glyph, *r);
        return r;
    }

  private:
    static constexpr std::int32_t kUnresolved = -1;

    std::expected<std::uint16_t, MapTextError> resolve(char32_t glyph, std::size_t x, std::size_t y) {
        std::string_view id;
        auto named = legend_.empty() ? legend_.end() : legend_.find(text::encode(glyph));
        if (named != legend_.end()) {
            if (!terrain_ids_.contains(named->second))
                return std::unexpected(MapTextError{map_text::UndefinedLegendTerrain{glyph, named->second}});
            id = named->second;
        } else if (auto it = by_glyph_.find(glyph); it != by_glyph_.end()) {
            id = it->second;
        } else {
            return std::unexpected(MapTextError{map_text::UndefinedGlyph{glyph, x, y}});
        }
        // Ids point into the terrain list and the legend, which outlive the parse.
        if (auto it = interned_.find(id); it != interned_.end()) return it->second;
        if (map_.terrain_ids.size() >= kMaxMapTerrains)
            return std::unexpected(MapTextError{map_text::TooManyTerrains{}});
        auto index = static_cast<std::uint16_t>(map_.terrain_ids.size());
        map_.terrain_ids.emplace_back(id);
        interned_.emplace(id, index);
        return index;
    }

    const MapLegend& legend_;
    BattleMap& map_;
    std::map<char32_t, std::string_view> by_glyph_;
    std::set<std::string_view> terrain_ids_;
    std::map<std::string_view, std::uint16_t> interned_;
    std::array<std::int32_t, 128> ascii_{};
    std::map<char32_t, std::uint16_t> other_;
};

}  // namespace

std::string MapTextError::message() const {
    struct Render {
        std::string operator()(const map_text::NoRows&) const { return "map has no rows"; }
        std::string operator()(const map_text::RowWidth& e) const {
            return fmt::format("row {} has width {}, expected {}", e.row, e.width, e.expected);
        }
        std::string operator()(const map_text::UndefinedGlyph& e) const {
            return fmt::format("unknown map glyph {} at ({}, {})", text::encode(e.glyph), e.x, e.y);
        }
        std::string operator()(const map_text::UndefinedLegendTerrain& e) const {
            return fmt::format("legend maps {} to unknown terrain `{}`", text::encode(e.glyph), e.terrain);
        }
        std::string operator()(const map_text::TooManyTerrains&) const {
            return fmt::format("map uses more than {} different terrains", kMaxMapTerrains);
        }
    };
    return std::visit(Render{}, value);
}

std::expected<BattleMap, MapTextError> parse_map_rows(std::string_view rows, const MapLegend& legend,
                                                      std::span<const TerrainGlyph> terrain) {
    auto lines = map_rows(rows);
    if (lines.empty()) return std::unexpected(MapTextError{map_text::NoRows{}});
    const std::size_t width = text::count_chars(lines[0]);
    // Reserved only when every row has the first row's width, so the reservation is bounded by the text:
    // one long row over many short ones would otherwise ask for width × rows tiles. Errors are still
    // found in reading order, a bad glyph above a short row first.
    const bool uniform = std::ranges::all_of(lines.begin() + 1, lines.end(), [&](std::string_view line) {
        return text::count_chars(line) == width;
    });
    BattleMap map;
    map.width = static_cast<std::int32_t>(width);
    map.height = static_cast<std::int32_t>(lines.size());
    if (uniform) map.tiles.reserve(width * lines.size());
    GlyphTable glyphs(legend, terrain, map);
    for (std::size_t y = 0; y < lines.size(); ++y) {
        std::string_view line = lines[y];
        if (y > 0) {
            std::size_t count = text::count_chars(line);
            if (count != width) return std::unexpected(MapTextError{map_text::RowWidth{y, count, width}});
        }
        std::size_t x = 0;
        for (std::size_t pos = 0; pos < line.size(); ++x) {
            auto [glyph, len] = next_char(line, pos);
            pos += len;
            auto tile = glyphs.tile(glyph, x, y);
            if (!tile) return std::unexpected(tile.error());
            map.tiles.push_back(*tile);
        }
    }
    return map;
}

bool BattleMap::set_terrain(std::int32_t x, std::int32_t y, std::string_view terrain_id) {
    if (!contains({x, y})) return false;
    auto cell = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    if (cell >= tiles.size()) return false;
    auto index = intern(terrain_ids, terrain_id);
    if (!index) return false;
    tiles[cell] = *index;
    return true;
}

}  // namespace kestrel::map
