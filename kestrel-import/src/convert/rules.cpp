#include "kestrel/import/convert/rules.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/convert/terrain_rules.hpp"
#include "kestrel/pack/game_rules.hpp"
#include "kestrel/pack/terrain.hpp"
#include "overload.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OutputSink;

namespace {

using kestrel::pack::ItemDef;
using variant::Effect;

// Where the lookup of one table group failed, in the words the report uses.
template <class T, class Convert>
TableGroup<std::invoke_result_t<Convert, const T&>> table_group(std::expected<T, exe::ExeTableError> found,
                                                                std::string_view what, Convert convert) {
    if (!found) return std::unexpected(fmt::format("PRIME.EXE {}: {}", what, found.error().text()));
    return convert(*found);
}

std::string effects_text(const std::vector<Effect>& effects) {
    std::string out = "[";
    for (std::size_t i = 0; i < effects.size(); ++i)
        out += (i == 0 ? "" : ", ") + effects[i].debug_text();
    return out + "]";
}

// The value of the first heal (power) or morale (amount) effect of a list.
template <class Kind>
std::optional<std::int32_t> first_value(const std::vector<Effect>& effects) {
    for (const Effect& e : effects)
        if (const auto* k = std::get_if<Kind>(&e.value)) {
            if constexpr (std::is_same_v<Kind, Effect::Morale>) {
                return k->amount;
            } else {
                return k->power;
            }
        }
    return std::nullopt;
}

// A quoted amount of the description and the one that takes its place.
struct Replacement {
    std::string old_text;
    std::string new_text;
};

template <class Kind>
void add_replacement(const std::string& desc, const std::vector<Effect>& before,
                     const std::vector<Effect>& after, std::vector<Replacement>& out) {
    const auto old_value = first_value<Kind>(before);
    const auto new_value = first_value<Kind>(after);
    if (!old_value || !new_value || *old_value == *new_value) return;
    std::string old_text = fmt::format("({})", *old_value);
    if (desc.find(old_text) == std::string::npos) return;
    out.push_back({std::move(old_text), fmt::format("({})", *new_value)});
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The description with each quoted amount replaced, or the reason it is left as it is. The replaced
// amounts are kept apart from the text, not marked inside it, so that a new amount equal to a later old
// one is not replaced again and a description may hold any character.
std::expected<std::string, std::string> rewritten_description(const std::string& desc,
                                                              const std::vector<Replacement>& replacements) {
    if (replacements.size() == 2 && replacements[0].old_text == replacements[1].old_text)
        return std::unexpected(fmt::format("two amounts are {}", replacements[0].old_text));
    struct Piece {
        std::string text;
        std::optional<std::size_t> replaced;  // the replacement that stands here instead of text
    };
    std::vector<Piece> pieces{{desc, std::nullopt}};
    for (std::size_t k = 0; k < replacements.size(); ++k) {
        const std::string& old_text = replacements[k].old_text;
        std::size_t count = 0;
        for (const Piece& p : pieces)
            if (!p.replaced) count += occurrences(p.text, old_text);
        if (count != 1) return std::unexpected(fmt::format("{} is not there exactly once", old_text));
        auto it = std::ranges::find_if(pieces, [&](const Piece& p) {
            return !p.replaced && p.text.find(old_text) != std::string::npos;
        });
        const std::size_t at = it->text.find(old_text);
        Piece after{it->text.substr(at + old_text.size()), std::nullopt};
        it->text.resize(at);
        it = pieces.insert(std::next(it), Piece{{}, k});
        pieces.insert(std::next(it), std::move(after));
    }
    std::string out;
    for (const Piece& p : pieces)
        out += p.replaced ? replacements[*p.replaced].new_text : p.text;
    return out;
}

void rewrite_description(ItemDef& item, const std::vector<Effect>& after, std::vector<std::string>& notes) {
    std::vector<Replacement> replacements;
    add_replacement<Effect::Heal>(item.desc, item.effects, after, replacements);
    add_replacement<Effect::Morale>(item.desc, item.effects, after, replacements);
    if (replacements.empty()) return;
    auto desc = rewritten_description(item.desc, replacements);
    if (!desc) {
        notes.push_back(fmt::format("{}: description left as it is ({})", item.id, desc.error()));
        return;
    }
    item.desc = std::move(*desc);
}

constexpr std::string_view header_template =
    "# {} of the original mode: the pack chain's with the values read from the player's\n"
    "# PRIME.EXE (docs/reverse-engineering/FORMATS.md §10), written by `kestrel-tools original pack`\n"
    "# (do not edit; run the importer again).\n"
    "\n";

// Writes the rules files and keeps the report's account of them.
class RulesWriter {
  public:
    RulesWriter(OutputSink& sink, RulesOutcome& out) : sink_(sink), out_(out) {}

    template <class File>
    std::expected<void, ImportError> write(std::string_view key, std::string_view label, const File& file,
                                           std::string piece, std::span<const std::string> notes) {
        const std::string path = fmt::format("rules/{}.toml", key);
        auto text = file.to_toml_string();
        if (!text) return std::unexpected(ImportError::io(path, std::move(text).error()));
        if (auto written = sink_.write(path, fmt::format(header_template, label) + *text); !written)
            return std::unexpected(std::move(written).error());
        out_.report.outputs += 1;
        out_.rules_index.push_back({std::string(key), path});
        pieces_.push_back(std::move(piece));
        out_.report.notes.insert(out_.report.notes.end(), notes.begin(), notes.end());
        return {};
    }

    template <class T>
    static std::string piece(const Converted<T>& c, std::string_view what) {
        return fmt::format("{} {} ({} notes)", c.records.size(), what, c.notes.size());
    }

    [[nodiscard]] const std::vector<std::string>& pieces() const { return pieces_; }

  private:
    OutputSink& sink_;
    RulesOutcome& out_;
    std::vector<std::string> pieces_;
};

void finish(RulesOutcome& out, const std::vector<std::string>& pieces) {
    ImportReport& r = out.report;
    if (r.errors.empty()) {
        r.status = ImportStatus::Extracted;
    } else {
        r.status = r.outputs > 0 ? ImportStatus::Partial : ImportStatus::Failed;
    }
    r.summary =
        pieces.empty() ? std::string("no rules converted") : fmt::format("{}", fmt::join(pieces, ", "));
}

}  // namespace

RulesTables read_rules_tables(const std::optional<install::Bytes>& prime_exe) {
    if (!prime_exe) {
        const std::string missing = "PRIME.EXE missing";
        return {std::unexpected(missing), std::unexpected(missing), std::unexpected(missing)};
    }
    const exe::ByteView bytes(*prime_exe);
    return {
        table_group(exe::find_move_tables(bytes), "movement rules",
                    [](const exe::MoveTables& t) { return t; }),
        table_group(exe::find_combat_tables(bytes), "class rules", &ClassRuleTables::of),
        table_group(exe::find_strategy_tables(bytes), "strategy rules", &StrategyRuleTables::of),
    };
}

std::optional<std::vector<Effect>> healing_item_effects(std::uint32_t number) {
    auto heal = [](std::uint32_t step) {
        return Effect{Effect::Heal{static_cast<std::int32_t>(600 * step + 600)}};
    };
    auto morale = [](std::uint32_t step) {
        return Effect{Effect::Morale{static_cast<std::int32_t>(10 * step + 30)}};
    };
    if (number >= 27 && number <= 29) return std::vector{morale(number - 27)};
    if (number >= 30 && number <= 32) return std::vector{heal(number - 30)};
    if (number >= 52 && number <= 54) return std::vector{heal(number - 52), morale(number - 52)};
    return std::nullopt;
}

Converted<ItemDef> convert_item_rules(std::span<const rostr::RosterItem> roster, edition::EditionId edition,
                                      std::span<const ItemDef> items) {
    Converted<ItemDef> out;
    out.records.assign(items.begin(), items.end());
    auto key_of = [&](const ItemDef& item) -> const std::string& {
        return edition == edition::EditionId::saltmarsh ? item.hanja : item.name;
    };
    for (const rostr::RosterItem& r : roster) {
        auto effects = healing_item_effects(r.index);
        if (!effects) continue;
        auto named = [&](const ItemDef& item) { return !key_of(item).empty() && key_of(item) == r.name; };
        if (std::ranges::count_if(out.records, named) != 1) {
            out.notes.push_back(fmt::format("healing item {} ({}): no single item of the chain by that name",
                                            r.index, r.name));
            continue;
        }
        ItemDef& item = *std::ranges::find_if(out.records, named);
        if (item.effects == *effects) continue;
        out.notes.push_back(
            fmt::format("{}: {} -> {}", item.id, effects_text(item.effects), effects_text(*effects)));
        rewrite_description(item, *effects, out.notes);
        item.effects = std::move(*effects);
    }
    return out;
}

std::expected<RulesOutcome, ImportError> convert_rules(const install::InstallFolder& install,
                                                       std::uint8_t dos_edition, edition::EditionId edition,
                                                       const RulesTables& tables,
                                                       const load::BaseGameData& chain, OutputSink& sink,
                                                       ImportReport report) {
    RulesOutcome out{std::move(report), std::nullopt, {}};
    RulesWriter writer(sink, out);
    auto error = [&](std::string_view file, std::string_view text) {
        out.report.errors.push_back(fmt::format("{} rules: {}", file, text));
    };

    if (!chain.terrain.empty()) {
        if (!tables.movement) {
            error("terrain", tables.movement.error());
        } else if (auto t = convert_terrain_rules(*tables.movement, chain.terrain, chain.sprite_move_types);
                   !t) {
            error("terrain", t.error());
        } else {
            if (auto w = writer.write("terrain", "Terrain rules", kestrel::pack::TerrainFile{t->records},
                                      RulesWriter::piece(*t, "terrain"), t->notes);
                !w)
                return std::unexpected(std::move(w).error());
            auto& ids = out.terrain_ids.emplace();
            for (const auto& terrain : t->records)
                ids.push_back(terrain.id);
        }
    } else if (chain.classes.empty() && chain.strategies.empty() && chain.items.empty()) {
        out.report.status = ImportStatus::MissingSource;
        out.report.summary = "the pack chain has no rules to start from";
        return out;
    }

    if (!chain.classes.empty()) {
        // Learned strategies come only from strategy tables of the right shape; the strategy file reports
        // the others.
        const StrategyRuleTables* learn_levels =
            tables.strategies && has_original_shape(*tables.strategies) ? &*tables.strategies : nullptr;
        StrategyIds strategy_ids;
        for (const auto& s : chain.strategies)
            strategy_ids.insert(s.id);
        if (!tables.classes) {
            error("class", tables.classes.error());
        } else if (auto c =
                       convert_class_rules(*tables.classes, learn_levels, strategy_ids, chain.classes,
                                           chain.has_game_rules ? chain.rules.level_cap
                                                                : std::numeric_limits<std::uint32_t>::max());
                   !c) {
            error("class", c.error());
        } else if (auto w = writer.write("classes", "Class rules", kestrel::pack::ClassesFile{c->records},
                                         RulesWriter::piece(*c, "classes"), c->notes);
                   !w) {
            return std::unexpected(std::move(w).error());
        }
    }

    if (!chain.strategies.empty()) {
        if (!tables.strategies) {
            error("strategy", tables.strategies.error());
        } else if (auto s = convert_strategy_rules(*tables.strategies, chain.strategies); !s) {
            error("strategy", s.error());
        } else {
            if (auto w =
                    writer.write("strategies", "Strategy rules", kestrel::pack::StrategiesFile{s->records},
                                 RulesWriter::piece(*s, "strategies"), s->notes);
                !w)
                return std::unexpected(std::move(w).error());
            if (chain.has_game_rules) {
                kestrel::pack::GameRules game = chain.rules;
                game.strategy_formulas = kestrel::pack::StrategyFormulas::Original;
                if (auto w = writer.write("game", "Game rules", game, "the original strategy formulas", {});
                    !w)
                    return std::unexpected(std::move(w).error());
            }
        }
    }

    if (!chain.items.empty()) {
        auto bytes = install.read_source("ROSTR.Q9", out.report.sources);
        if (!bytes)
            return std::unexpected(ImportError{ImportError::InstallUnreadable{std::move(bytes).error()}});
        if (!*bytes) {
            error("item", "ROSTR.Q9 missing");
        } else if (auto roster = rostr::Roster::parse(**bytes, dos_edition == 1); !roster) {
            error("item", "ROSTR.Q9: " + roster.error().text());
        } else {
            const auto items = convert_item_rules(roster->items, edition, chain.items);
            if (auto w = writer.write("items", "Item rules", kestrel::pack::ItemsFile{items.records},
                                      RulesWriter::piece(items, "items"), items.notes);
                !w)
                return std::unexpected(std::move(w).error());
        }
    }

    finish(out, writer.pieces());
    return out;
}

}  // namespace kestrel::import::convert
