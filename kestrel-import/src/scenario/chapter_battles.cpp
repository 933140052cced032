#include "kestrel/import/scenario/chapter_battles.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kestrel/check/battle.hpp"
#include "kestrel/import/scenario/event_script.hpp"

namespace kestrel::import::scenario {

std::string without_trailing_digits(std::string name) {
    while (!name.empty() && name.back() >= '0' && name.back() <= '9')
        name.pop_back();
    return name;
}

std::string skeleton_place(std::span<const pack::MapRecord> maps, std::uint8_t map, std::string_view map_id) {
    const auto entry = std::ranges::find(maps, std::uint64_t{map}, &pack::MapRecord::number);
    std::string place = entry == maps.end() ? std::string() : without_trailing_digits(entry->name);
    return place.empty() ? std::string(map_id) : place;
}

std::string skeleton_battle_name(std::string_view place, std::uint8_t stage) {
    if (stage == 0) return fmt::format("{} 전투", place);
    return fmt::format("{} 전투 {}", place, stage + 1);
}

std::string skeleton_objective(std::span<const SceneRecord> records, const MessageSource* messages) {
    constexpr std::string_view fallback = "적을 물리쳐라";
    for (const SceneRecord& r : records)
        for (const ScenarioCommand& c : r.commands) {
            if (c.name != "set_objective") continue;
            const auto at = operand_value(c, "text");
            if (!at || !messages) return std::string(fallback);
            const auto text = messages->message(*at);
            if (!text) return std::string(fallback);
            std::string line = join_lines_with_slash(*text);
            return line.empty() ? std::string(fallback) : line;
        }
    return std::string(fallback);
}

kestrel::pack::BattleDef new_battle_skeleton(std::string id, std::string name, std::string objective,
                                             bool victory_officer, std::uint32_t turn_limit,
                                             const std::optional<std::string>& lord) {
    kestrel::pack::BattleDef b;
    b.id = std::move(id);
    b.name = std::move(name);
    b.objective = std::move(objective);
    b.bgm = "battle";
    b.bgm_enemy = "enemy";
    b.turn_limit = turn_limit;
    b.deploy.max = 12;
    if (victory_officer)
        b.victory.push_back({variant::Condition::DefeatCommander{}});
    else
        b.victory.push_back({variant::Condition::DefeatAll{}});
    if (lord) b.victory.push_back({variant::Condition::Reach{*lord, {0, 0}, 0, std::nullopt}});
    return b;
}

std::string original_map_id(std::uint8_t map) {
    return fmt::format("fld_{:02}", map);
}

std::optional<std::uint16_t> operand_value(const ScenarioCommand& command, std::string_view name) {
    if (!std::holds_alternative<Operands>(command.payload)) return std::nullopt;
    const Operand* o = command.operand(name);
    if (!o) return std::nullopt;
    return o->value;
}

std::vector<map::Pos> retain_enterable_deploy_slots(std::span<const map::Pos> slots,
                                                    std::span<const std::uint8_t> terrain, std::size_t width,
                                                    std::optional<std::uint8_t> foot_move_type,
                                                    const MovementCosts& costs,
                                                    const std::set<map::Pos>& occupied) {
    std::vector<map::Pos> kept;
    if (!foot_move_type || *foot_move_type >= costs.size() || width == 0) return kept;
    const auto& row = costs[*foot_move_type];
    const std::size_t height = terrain.size() / width;
    for (const map::Pos& p : slots) {
        if (p.x < 0 || p.y < 0) continue;
        const auto x = static_cast<std::size_t>(p.x), y = static_cast<std::size_t>(p.y);
        if (x >= width || y >= height) continue;
        const std::uint8_t code = terrain[y * width + x];
        if (code >= row.size() || row[code] == 0xFF || occupied.contains(p)) continue;
        kept.push_back(p);
    }
    return kept;
}

void forbid_allied_officers(kestrel::pack::BattleDef& battle, const std::optional<std::string>& lord) {
    std::set<std::string> fielded;
    for (const auto& u : battle.units)
        if (u.side != variant::Side::Enemy && u.officer && u.officer != lord) fielded.insert(*u.officer);
    std::erase_if(battle.deploy.required, [&](const std::string& o) { return fielded.contains(o); });
    for (const std::string& o : fielded)
        if (std::ranges::find(battle.deploy.forbidden, o) == battle.deploy.forbidden.end())
            battle.deploy.forbidden.push_back(o);
}

std::string army_change_script(std::span<const std::pair<std::string, bool>> changes) {
    std::string script;
    for (std::size_t n = 0; n < changes.size(); ++n) {
        const auto& [officer, joins] = changes[n];
        const std::string_view verb = joins ? "join" : "away";
        // The flag keeps a second visit to the scene from moving the officer again.
        script += fmt::format("@if orig_{}_{} == 0 -> army_{}\n@{} {}\n@label army_{}\n", verb, officer, n,
                              verb, officer, n);
    }
    return script;
}

void cut_drama_scene(std::string& drama, std::string_view scene) {
    const std::size_t at = drama.find(fmt::format("\n== {}\n", scene));
    if (at == std::string::npos) return;
    const std::size_t next = drama.find("\n== ", at + 1);
    drama.erase(at, next == std::string::npos ? std::string::npos : next - at);
}

std::size_t keep_reached_stage_events(kestrel::pack::BattleDef& battle, std::string& drama) {
    using variant::EventAction;
    std::set<std::uint32_t> reached{0};
    const auto is_reached = [&](const kestrel::pack::EventDef& e) {
        return !e.stage || reached.contains(*e.stage);
    };
    // Each round adds at least one stage, so this ends after as many rounds as there are set_stage actions.
    while (true) {
        std::set<std::uint32_t> found;
        for (const auto& e : battle.events) {
            if (!is_reached(e)) continue;
            for (const EventAction* a : check::flatten_event_actions(e.actions))
                if (const auto* s = std::get_if<EventAction::SetStage>(&a->value);
                    s && !reached.contains(s->stage))
                    found.insert(s->stage);
        }
        if (found.empty()) break;
        reached.merge(found);
    }
    std::vector<kestrel::pack::EventDef> kept, removed;
    for (auto& e : battle.events)
        (is_reached(e) ? kept : removed).push_back(std::move(e));
    battle.events = std::move(kept);
    std::set<std::string> still_played;
    for (const auto& e : battle.events)
        for (const EventAction* a : check::flatten_event_actions(e.actions))
            if (const auto* d = std::get_if<EventAction::Drama>(&a->value)) still_played.insert(d->scene);
    for (const auto& e : removed)
        for (const EventAction* a : check::flatten_event_actions(e.actions))
            if (const auto* d = std::get_if<EventAction::Drama>(&a->value);
                d && !still_played.contains(d->scene))
                cut_drama_scene(drama, d->scene);
    return removed.size();
}

bool events_set_flag(std::span<const kestrel::pack::EventDef> events, std::string_view flag) {
    using variant::EventAction;
    return std::ranges::any_of(events, [&](const kestrel::pack::EventDef& e) {
        return std::ranges::any_of(check::flatten_event_actions(e.actions), [&](const EventAction* a) {
            const auto* set = std::get_if<EventAction::SetFlag>(&a->value);
            return set && set->flag == flag;
        });
    });
}

}  // namespace kestrel::import::scenario
