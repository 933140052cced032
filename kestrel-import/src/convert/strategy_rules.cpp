/*
 * Rewrites the pack's strategies with the values of the original's tables. A strategy's position
 * in original_strategy_ids is its original number, and that number picks its table entries and the
 * formulas for its range, area and effects. Strategies whose id is not in that list pass through
 * unchanged, and a changed value leaves a note with the old and the new one. The same numbering
 * turns the table of learn levels into a list for one class. The tables must pass
 * has_original_shape before the conversion indexes them.
 */
#include "kestrel/import/convert/strategy_rules.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "overload.hpp"

namespace kestrel::import::convert {

using pack::Area;

namespace {

using kestrel::pack::Area;
using kestrel::pack::Learn;
using kestrel::pack::StrategyDef;
using variant::Effect;

constexpr std::size_t first_fixed_range = 30;  // from here on, range and area follow from the number
// A level of 255 means that the class does not get the strategy at all, so it must not be read as
// a very high level.
constexpr std::uint8_t never_learned = 255;

// The position in the list is also the row in the tables, so reordering original_strategy_ids
// would give strategies each other's values.
std::optional<std::size_t> original_number(std::string_view id) {
    auto it = std::ranges::find(original_strategy_ids, id);
    if (it == original_strategy_ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - original_strategy_ids.begin());
}

std::string_view area_name(Area area) {
    switch (area) {
        case Area::Single:
            return "Single";
        case Area::Cross:
            return "Cross";
        case Area::AllInRange:
            break;
    }
    return "AllInRange";
}

// Powers and amounts in the words of the notes; the other effects in their diagnostic text.
std::string effect_text(const Effect& effect) {
    // Morale is printed with its sign because the effect can raise or lower it, as in +30 or -40.
    return std::visit(Overload{
                          [](const Effect::Damage& e) { return fmt::format("damage {}", e.power); },
                          [](const Effect::Heal& e) { return fmt::format("heal {}", e.power); },
                          [](const Effect::Morale& e) { return fmt::format("morale {:+}", e.amount); },
                          [&](const auto&) { return effect.debug_text(); },
                      },
                      effect.value);
}

}  // namespace

// The copies are vectors, whose type does not fix their length; has_original_shape checks it at
// run time.
StrategyRuleTables StrategyRuleTables::of(const exe::StrategyTables& tables) {
    StrategyRuleTables out;
    out.reach.assign(tables.reach.begin(), tables.reach.end());
    out.mp.assign(tables.mp.begin(), tables.mp.end());
    for (const auto& row : tables.learn_levels)
        out.learn_levels.emplace_back(row.begin(), row.end());
    return out;
}

bool has_original_shape(const StrategyRuleTables& tables) {
    return tables.reach.size() == exe::strategy_count && tables.mp.size() == exe::strategy_count &&
           tables.learn_levels.size() == exe::strategy_count &&
           std::ranges::all_of(tables.learn_levels,
                               [](const exe::Bytes& row) { return row.size() == exe::class_count; });
}

std::string strategy_shape_error() {
    return fmt::format("the strategy tables do not have {} strategies × {} classes", exe::strategy_count,
                       exe::class_count);
}

// Recomputes the amount of one effect from the strategy number n and its reach code. Effects
// outside the number bands below, and the other kinds of effect, come back as they were.
Effect original_strategy_effect(std::size_t n, std::uint8_t reach, const Effect& effect) {
    const std::int32_t r = reach;
    // The step of strength: the reach code below 30, then a cycle of three, so n = 34 gives (34 -
    // 30) % 3 = 1. With step 1 a heal becomes 1200 and a morale gain 40.
    const auto d = static_cast<std::int32_t>(n < first_fixed_range ? reach : (n - first_fixed_range) % 3);
    // Whole division puts the damage strategies in blocks of five: n = 7 is in group 1 and with
    // reach 1 has power 400 + 100 + 200 = 700.
    const auto group = static_cast<std::int32_t>(n / 5);
    Effect out = effect;
    std::visit(Overload{
                   [&](Effect::Damage& e) {
                       if (n < 15) e.power = 400 * r + 100 * group + 200;
                   },
                   [&](Effect::Heal& e) {
                       if (n > 20) e.power = 600 * d + 600;
                   },
                   [&](Effect::Morale& e) {
                       if (e.amount > 0 && n > 20) {
                           e.amount = 10 * d + 30;
                       } else if (e.amount < 0 && n >= 18 && n <= 20) {
                           // The amount stays negative, as the pack writes a loss: reach 2 gives
                           // -(20 + 20) = -40.
                           e.amount = -(10 * r + 20);
                       }
                   },
                   [](auto&) {},
               },
               out.value);
    return out;
}

std::vector<Learn> original_learn_list(std::span<const exe::Bytes> rows, std::size_t c,
                                       const StrategyIds& ids) {
    std::vector<std::pair<std::uint8_t, std::size_t>> learned;  // level, number
    for (std::size_t n = 0; n < original_strategy_ids.size() && n < rows.size(); ++n) {
        // Both bounds are tested here because this function does not ask for has_original_shape;
        // short rows simply teach nothing.
        if (c >= rows[n].size() || rows[n][c] == never_learned) continue;
        if (ids.contains(original_strategy_ids[n])) learned.emplace_back(rows[n][c], n);
    }
    // Pairs sort by level first and number second, so (5, 12), (3, 20), (5, 2) become (3, 20), (5,
    // 2), (5, 12), and strategies of equal level keep the original's order.
    std::ranges::sort(learned);
    std::vector<Learn> out;
    for (auto [level, n] : learned)
        out.push_back({level, std::string(original_strategy_ids[n])});
    return out;
}

ConvertResult<StrategyDef> convert_strategy_rules(const StrategyRuleTables& tables,
                                                  std::span<const StrategyDef> strategies) {
    if (!has_original_shape(tables)) return std::unexpected(strategy_shape_error());
    Converted<StrategyDef> out;
    for (const StrategyDef& old : strategies) {
        // The reference stays valid because nothing else is added to the records before the next
        // round; the untouched old record is what the notes compare with.
        StrategyDef& s = out.records.emplace_back(old);
        const auto number = original_number(old.id);
        if (!number) continue;
        const std::size_t n = *number;
        const std::uint8_t r = tables.reach[n];
        s.mp = tables.mp[n];
        std::size_t range_index = 0;
        if (n < first_fixed_range) {
            // A reach code without a shape stops the whole conversion, since no range could be
            // chosen for it. From number 30 on the code is not used, so it is not tested there.
            if (r >= reach_range_shapes.size())
                return std::unexpected(fmt::format("the original's reach code {} of strategy {}", r, n));
            range_index = r;
        } else {
            // The same cycle of three as for the effects: n = 35 takes shape 2.
            range_index = (n - first_fixed_range) % 3;
        }
        s.range = {variant::RangeSpec::Shape{std::string(reach_range_shapes[range_index])}};
        if (n >= first_fixed_range) {
            s.area = Area::AllInRange;
            if (old.area != Area::AllInRange)
                out.notes.push_back(fmt::format("{}: area {} -> all_in_range", s.id, area_name(old.area)));
        }
        for (std::size_t i = 0; i < s.effects.size(); ++i) {
            s.effects[i] = original_strategy_effect(n, r, old.effects[i]);
            if (s.effects[i] != old.effects[i])
                out.notes.push_back(fmt::format("{}: {} -> {}", s.id, effect_text(old.effects[i]),
                                                effect_text(s.effects[i])));
        }
        if (s.mp != old.mp) out.notes.push_back(fmt::format("{}: mp {} -> {}", s.id, old.mp, s.mp));
        if (s.range != old.range)
            out.notes.push_back(
                fmt::format("{}: range {} -> {}", s.id, range_text(old.range), range_text(s.range)));
    }
    return out;
}

}  // namespace kestrel::import::convert
