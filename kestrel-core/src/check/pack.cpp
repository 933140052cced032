/*
 * Runs the checks over a loaded pack in a fixed order and returns what they found. check_pack
 * builds one PackCheck, whose constructor fills the lookup sets, and passes it through the
 * sections by reference. Findings are appended to its shared list, so the call order shapes the
 * order of the report, and errors from one section do not stop the next. The rules and terrain
 * sections live here, next to small text and lookup helpers in the same detail namespace.
 */
#include "kestrel/check/pack.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "kestrel/check/context.hpp"
#include "kestrel/load/chain.hpp"
#include "kestrel/text/utf8.hpp"
#include "sections.hpp"

namespace kestrel::check {

namespace detail {

bool blank(std::string_view text) {
    return text::trim(text).empty();
}

std::string pos_text(map::Pos pos) {
    return fmt::format("[{}, {}]", pos.x, pos.y);
}

// Returns a pointer into the pack's own list, valid while that list is left unchanged, or null
// when no terrain has the id. If an id is repeated, the first one wins.
const pack::TerrainDef* find_terrain(const load::LoadedPack& pack, std::string_view id) {
    auto it = std::ranges::find(pack.terrain, id, &pack::TerrainDef::id);
    return it == pack.terrain.end() ? nullptr : &*it;
}

std::string_view item_kind_name(pack::ItemKind kind) {
    switch (kind) {
        case pack::ItemKind::Weapon:
            return "weapon";
        case pack::ItemKind::Armor:
            return "armor";
        case pack::ItemKind::Accessory:
            return "accessory";
        case pack::ItemKind::Consumable:
            return "consumable";
    }
    // Reached only when kind holds none of the enumerators above. Having no default in the switch
    // lets a compiler warn about an enumerator that was left out.
    return "?";
}

std::string media_key_message(std::string_view image) {
    return fmt::format(
        "map image `{}` must be a media key: `/`-separated parts of letters, digits, `_` and `-`", image);
}

namespace {

// The ranges are 0x00 to 0x1f and 0x7f to 0x9f, so the plain space (0x20) and 0xa0 are not
// controls.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// A character as a quoted character literal. Controls and the blanks other than the plain space have no
// visible form, so they are written as escapes.
std::string char_literal(char32_t c) {
    switch (c) {
        case U'\t':
            return "'\\t'";
        case U'\n':
            return "'\\n'";
        case U'\r':
            return "'\\r'";
        case U'\0':
            return "'\\0'";
        case U'\'':
            return "'\\''";
        case U'\\':
            return "'\\\\'";
        default:
            break;
    }
    if (is_control(c) || (c != U' ' && text::is_white_space(c)))
        return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
    return fmt::format("'{}'", text::encode(c));
}

void check_exp_table(PackCheck& check, std::string_view subject, std::string_view name,
                     const std::vector<pack::ExpPair>& table) {
    if (table.empty()) warning(check, subject, fmt::format("{} is empty, so it never awards EXP", name));
    // Compares neighbours and stops at the first bad pair, so a table is reported once however
    // many entries are out of place. Equal differences fail too: 0, 2, 2 is rejected at i = 1.
    // Writing the bound as i + 1 < size avoids the unsigned wrap that size - 1 would give on an
    // empty table.
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        if (table[i][0] >= table[i + 1][0]) {
            error(check, subject,
                  fmt::format("{} must be sorted by strictly increasing level difference", name));
            break;
        }
    if (std::ranges::any_of(table, [](const pack::ExpPair& p) { return p[1] < 0; }))
        error(check, subject, fmt::format("{} contains a negative EXP value", name));
}

bool outside_percent(std::int32_t v) {
    return v < 0 || v > 100;
}

}  // namespace

void check_game_rules(PackCheck& check) {
    const auto& r = check.pack.rules;
    const std::string subject =
        load::resolve_pack_path(check.pack.files.game.dir, check.pack.files.game.path);
    if (r.level_cap == 0) error(check, subject, "level_cap must be at least 1");
    if (r.exp_per_level == 0) error(check, subject, "exp_per_level must be at least 1");
    if (r.gold_cap < 0) error(check, subject, "gold_cap must not be negative");
    if (r.mp_cap < 0) error(check, subject, "mp_cap must not be negative");
    if (outside_percent(r.morale_start)) error(check, subject, "morale_start must be within 0..=100");
    if (r.morale_loss_pct < 0) error(check, subject, "morale_loss_pct must not be negative");
    if (outside_percent(r.confuse_morale)) error(check, subject, "confuse_morale must be within 0..=100");
    check_exp_table(check, subject, "exp_attack", r.exp_attack);
    check_exp_table(check, subject, "exp_kill", r.exp_kill);
    if (r.counter_divisor <= 0) error(check, subject, "counter_divisor must be positive");
    if (r.counter_damage_pct < 0) error(check, subject, "counter_damage_pct must not be negative");

    // The sum is taken exactly: chances that only add up to 100 once wrapped around 32 bits are reported.
    const auto& w = r.weather;
    // Widening the first operand is enough, since the additions group from the left and both then
    // run in 64 bits. The sign tests below are still needed: 120, -20 and 0 also sum to 100.
    std::int64_t sum = std::int64_t{w.clear} + w.cloudy + w.rain;
    if (w.clear < 0 || w.cloudy < 0 || w.rain < 0 || sum != 100)
        error(check, subject,
              fmt::format("weather chances must be non-negative and sum to 100 (they sum to {})", sum));

    // Unknown families only earn a warning, while a percentage below 1 is an error. The inner name
    // is looked up again for each row, so one unknown family is reported once per row that uses
    // it.
    for (const auto& [outer, row] : r.affinity) {
        if (!check.families.contains(outer))
            warning(check, subject, fmt::format("affinity names unknown class family `{}`", outer));
        for (const auto& [inner, value] : row) {
            if (!check.families.contains(inner))
                warning(check, subject, fmt::format("affinity names unknown class family `{}`", inner));
            if (value < 1)
                error(check, subject,
                      fmt::format("affinity {} -> {} must be a positive percentage", outer, inner));
        }
    }
}

void check_terrain(PackCheck& check) {
    const auto& pack = check.pack;
    // An empty list is reported against the terrain file, as there is no terrain id to use as the
    // subject.
    if (pack.terrain.empty()) {
        error(check, load::resolve_pack_path(pack.files.terrain.dir, pack.files.terrain.path),
              "no terrain is defined");
        return;
    }
    // Collected once up front, so that testing a terrain's elements below is a set lookup and not
    // a scan over the strategies.
    NameSet strategy_elements;
    for (const auto& [id, s] : pack.strategies)
        if (s.element) strategy_elements.insert(*s.element);
    for (const auto& t : pack.terrain) {
        const std::string subject = fmt::format("terrain {}", t.id);
        if (text::is_white_space(t.glyph) || is_control(t.glyph))
            error(check, subject, fmt::format("glyph {} must be a visible character", char_literal(t.glyph)));
        if (outside_percent(t.defense)) error(check, subject, "defense must be within 0..=100");
        if (outside_percent(t.heal_hp)) error(check, subject, "heal_hp must be within 0..=100");
        if (outside_percent(t.heal_morale)) error(check, subject, "heal_morale must be within 0..=100");
        // The two tests are independent: a zero cost for an unused move type gets both messages.
        for (const auto& [move_type, cost] : t.cost) {
            if (cost == 0)
                error(check, subject, fmt::format("movement cost for `{}` must be at least 1", move_type));
            if (!check.move_types.contains(move_type))
                warning(check, subject,
                        fmt::format("cost for move type `{}`, which no class uses", move_type));
        }
        for (const auto& element : t.elements)
            if (!strategy_elements.contains(element))
                warning(check, subject, fmt::format("element `{}` is not used by any strategy", element));
        // Searches this terrain's own `elements`, not strategy_elements, so a boosted element
        // missing there is reported even when some strategy uses it.
        for (const auto& element : t.boost)
            if (std::ranges::find(t.elements, element) == t.elements.end())
                warning(check, subject,
                        fmt::format("boosted element `{}` is not listed in `elements`, so it can never apply",
                                    element));
    }
}

}  // namespace detail

std::vector<Diagnostic> check_pack(const load::LoadedPack& pack) {
    PackCheck check(pack);
    detail::check_game_rules(check);
    detail::check_terrain(check);
    detail::check_classes(check);
    detail::check_strategies(check);
    detail::check_items(check);
    detail::check_officers(check);
    detail::check_maps(check);
    detail::check_battles(check);
    detail::check_scene_commands(check);
    detail::check_unplayed_scenes(check);
    detail::check_campaign(check);
    detail::check_campaign_nodes(check);
    detail::check_flags(check);
    // The move matters: diagnostics is a member of a local, which a plain return would copy.
    return std::move(check.diagnostics);
}

}  // namespace kestrel::check
