/*
 * Puts the combat values of the original's byte tables into copies of the class records and notes
 * each value that changes. convert_class_rules checks the table sizes first, then sends the
 * classes with a family code that stand for their sprite through convert_class; the others are
 * copied as they are. When learn tables are given, the strategy lists are replaced as well, and a
 * last pass over the finished records compares each class with its ancestors. Any error drops the
 * whole result.
 */
#include "kestrel/import/convert/class_rules.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "kestrel/import/pack/families.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/load/rules.hpp"

namespace kestrel::import::convert {

using pack::family_code;

namespace {

using kestrel::pack::ClassDef;
using kestrel::pack::Learn;

// Range code for a class with no attack range; convert_class turns it into an empty list of
// offsets.
constexpr std::uint8_t no_range = 255;
constexpr std::int32_t hp_per_troop = 100;
constexpr std::int32_t hp_growth_per_troop = 10;
static_assert(std::numeric_limits<std::uint8_t>::max() * hp_per_troop <=
                  std::numeric_limits<std::int32_t>::max(),
              "troops of one byte fit the pack's hp");

// convert_class indexes these tables by family code with no check of its own, so each of the six
// must have exactly one byte per class before it runs.
bool has_original_shape(const ClassRuleTables& t) {
    return std::ranges::all_of(std::array{&t.attack_coefficients, &t.defence_coefficients, &t.movement_points,
                                          &t.attack_ranges, &t.troops, &t.troops_per_level},
                               [](const exe::Bytes* table) { return table->size() == exe::class_count; });
}

// Scales an original coefficient down by 5, so 35 becomes 7. A value such as 37 is refused rather
// than rounded, because the division would silently lose the remainder.
std::expected<std::int32_t, std::string> coefficient(std::uint8_t value, std::string_view which,
                                                     std::size_t f) {
    if (value % 5u != 0)
        return std::unexpected(fmt::format(
            "the original's {} coefficient {} of class {} is not a multiple of 5", which, value, f));
    return static_cast<std::int32_t>(value / 5u);
}

// Gives the list as id@level items parted by single blanks, and an empty text for an empty list.
std::string learn_list_text(const std::vector<Learn>& list) {
    std::string out;
    for (const Learn& l : list)
        out += fmt::format("{}{}@{}", out.empty() ? "" : " ", l.id, l.level);
    return out;
}

// Puts the original's values of family `f` into `c` and notes what changed.
std::expected<void, std::string> convert_class(const ClassRuleTables& tables,
                                               const StrategyRuleTables* learn_levels,
                                               const StrategyIds& strategy_ids, std::uint32_t level_cap,
                                               std::size_t f, ClassDef& c, std::vector<std::string>& notes) {
    // Kept from before the first assignment, since every note below compares against it.
    const ClassDef old = c;
    auto atk = coefficient(tables.attack_coefficients[f], "attack", f);
    if (!atk) return std::unexpected(std::move(atk).error());
    auto def = coefficient(tables.defence_coefficients[f], "defence", f);
    if (!def) return std::unexpected(std::move(def).error());
    const std::uint8_t range = tables.attack_ranges[f];
    // Tested ahead of the shape lookup because this code is a marker and not an index into
    // attack_range_shapes.
    if (range == no_range) {
        c.range = {variant::RangeSpec::Offsets{}};
    } else if (range < attack_range_shapes.size()) {
        c.range = {variant::RangeSpec::Shape{std::string(attack_range_shapes[range])}};
    } else {
        return std::unexpected(fmt::format("the original's range code {} of class {}", range, f));
    }
    // Nothing from here on can fail, and the errors above return before c is touched, so a record
    // is never left half converted.
    c.atk = *atk;
    c.def = *def;
    c.move = tables.movement_points[f];
    // A troops byte of 8 gives 800 hp, and 3 troops per level give a growth of 30. The largest
    // byte gives 25500.
    c.hp = tables.troops[f] * hp_per_troop;
    c.hp_growth = tables.troops_per_level[f] * hp_growth_per_troop;

    if (c.atk != old.atk) notes.push_back(fmt::format("{}: atk {} -> {}", c.id, old.atk, c.atk));
    if (c.def != old.def) notes.push_back(fmt::format("{}: def {} -> {}", c.id, old.def, c.def));
    if (c.hp != old.hp || c.hp_growth != old.hp_growth)
        notes.push_back(fmt::format("{}: troops {} + {}/level -> {} + {}/level", c.id, old.hp, old.hp_growth,
                                    c.hp, c.hp_growth));
    if (c.move != old.move) notes.push_back(fmt::format("{}: move {} -> {}", c.id, old.move, c.move));
    if (c.range != old.range)
        notes.push_back(fmt::format("{}: range {} -> {}", c.id, range_text(old.range), range_text(c.range)));
    if (learn_levels) {
        // The original's list replaces the old one outright; nothing is merged.
        c.strategies = original_learn_list(learn_levels->learn_levels, f, strategy_ids);
        // No unit ever reaches a level past the cap, so a strategy learned there would never be learned.
        std::erase_if(c.strategies, [&](const Learn& learn) {
            // A strategy learned exactly at the cap stays. The predicate also writes the note,
            // which works because std::erase_if calls it once for each element.
            if (learn.level <= level_cap) return false;
            notes.push_back(fmt::format("{}: {} at level {} is past the level cap {}; left out", c.id,
                                        learn.id, learn.level, level_cap));
            return true;
        });
        // Compared after the cap has been applied, so the note shows the list the class really
        // ends up with.
        if (c.strategies != old.strategies)
            notes.push_back(fmt::format("{}: strategies [{}] -> [{}]", c.id, learn_list_text(old.strategies),
                                        learn_list_text(c.strategies)));
    }
    return {};
}

// A class that learns a strategy later than a class it was promoted from, or not at all, would seem to
// forget it after the promotion.
void note_forgotten_strategies(std::span<const ClassDef> classes, std::vector<std::string>& notes) {
    load::ById<ClassDef> by_id;
    for (const ClassDef& c : classes)
        by_id.emplace(c.id, c);
    const auto lines = load::build_class_lines(by_id);
    for (const ClassDef& x : classes) {
        // The line runs from the farthest ancestor to the class itself.
        const auto chain = load::class_line(lines, x.id);
        // Stops one short of the end, which leaves out the class itself; a class without ancestors
        // has nothing to compare.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const ClassDef& y = by_id.find(chain[i])->second;
            for (const Learn& learn : y.strategies) {
                auto known = std::ranges::find(x.strategies, learn.id, &Learn::id);
                // If the ancestor learns a strategy at level 3, a class that has it at level 3 or
                // lower is fine, while level 5 or no entry gets a note.
                if (known != x.strategies.end() && known->level <= learn.level) continue;
                notes.push_back(
                    fmt::format("{}: knows {} from level {} through {} (the original's list for it: {})",
                                x.id, learn.id, learn.level, y.id,
                                known == x.strategies.end() ? std::string("not")
                                                            : fmt::format("at level {}", known->level)));
            }
        }
    }
}

}  // namespace

ClassRuleTables ClassRuleTables::of(const exe::CombatTables& t) {
    auto bytes = [](const exe::ByteTable<exe::class_count>& table) {
        return exe::Bytes(table.begin(), table.end());
    };
    // The values are matched to the members by position, so this order has to follow the order of
    // the declaration.
    return {bytes(t.attack_coefficients),
            bytes(t.defence_coefficients),
            bytes(t.movement_points),
            bytes(t.attack_ranges),
            bytes(t.troops),
            bytes(t.troops_per_level)};
}

ConvertResult<ClassDef> convert_class_rules(const ClassRuleTables& tables,
                                            const StrategyRuleTables* learn_levels,
                                            const StrategyIds& strategy_ids,
                                            std::span<const ClassDef> classes, std::uint32_t level_cap) {
    if (!has_original_shape(tables))
        return std::unexpected(fmt::format("the class tables do not have {} classes", exe::class_count));
    if (learn_levels && !has_original_shape(*learn_levels)) return std::unexpected(strategy_shape_error());
    Converted<ClassDef> out;
    for (const ClassDef& old : classes) {
        // The copy goes in before the class is judged, so the output keeps the number and order of
        // the input. The reference holds only until the next emplace_back, which may move the
        // records.
        ClassDef& c = out.records.emplace_back(old);
        const auto f = family_code(old.sprite);
        // Asked of the unconverted classes, so the answer does not depend on how far the loop has
        // come.
        if (!f || !load::stands_for_sprite(old, classes)) continue;
        if (auto done = convert_class(tables, learn_levels, strategy_ids, level_cap, *f, c, out.notes); !done)
            return std::unexpected(std::move(done).error());
    }
    // Has to wait until the loop is done, because it reads the ancestors' converted strategy
    // lists, and an ancestor may come later in the input than its descendant.
    if (learn_levels) note_forgotten_strategies(out.records, out.notes);
    return out;
}

}  // namespace kestrel::import::convert
