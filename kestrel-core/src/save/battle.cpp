/*
 * Converts battle states and replays to and from JSON, and checks that the indexes and positions
 * inside them refer to things that exist. Reading parses first and then runs the check, so a
 * caller gets either a consistent value or a message; writing runs no check. The map is checked
 * before the units and pictures, whose positions are measured against it, and a replay's events
 * are checked last, against the state before the battle.
 */
#include "kestrel/save/battle.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/json/record.hpp"
#include "kestrel/map/battle_map.hpp"

namespace kestrel::save {

namespace {

using battle::BattleState;
using map::BattleMap;
using map::Pos;

std::unexpected<std::string> invalid(std::string detail) {
    return std::unexpected(std::move(detail));
}

std::string outside(const BattleMap& m, Pos p) {
    return fmt::format("({}, {}), outside the {}x{} map", p.x, p.y, m.width, m.height);
}

std::expected<void, std::string> check_map(const BattleMap& m) {
    if (m.width < 0 || m.height < 0) return invalid(fmt::format("the map is {}x{}", m.width, m.height));
    // The sign test must come first, as -1 would turn into a huge unsigned number. The product is
    // taken in 64 bits: 65536 x 65536 is 4294967296, which 32 bits cannot hold.
    const auto cells = static_cast<std::uint64_t>(m.width) * static_cast<std::uint64_t>(m.height);
    if (m.tiles.size() != cells) {
        return invalid(fmt::format("the {}x{} map holds {} tiles", m.width, m.height, m.tiles.size()));
    }
    if (m.terrain_ids.size() > map::kMaxMapTerrains) {
        return invalid(
            fmt::format("the map names {} terrains, more than a tile can index", m.terrain_ids.size()));
    }
    for (std::size_t i = 0; i < m.tiles.size(); ++i) {
        // With 3 terrains a tile may hold 0 to 2. A map that has tiles but names no terrain fails
        // at its first tile.
        if (m.tiles[i] >= m.terrain_ids.size()) {
            return invalid(
                fmt::format("tile {} names terrain {} of {}", i, m.tiles[i], m.terrain_ids.size()));
        }
    }
    return {};
}

std::expected<void, std::string> check_state(const BattleState& state) {
    if (auto ok = check_map(state.map); !ok) return ok;
    const BattleMap& m = state.map;
    const std::size_t count = state.units.size();
    for (std::size_t i = 0; i < count; ++i) {
        const battle::Unit& u = state.units[i];
        // Two tests give two messages: among 3 units, id 3 is out of range, while id 2 on unit 1
        // is in range but out of place. Passing both also rules out duplicate ids.
        if (u.id >= count) return invalid(fmt::format("unit {} has id {} of {} units", i, u.id, count));
        // The engine finds a unit by its id as its place in the list.
        if (u.id != i) return invalid(fmt::format("unit {} has id {}", i, u.id));
        if (!m.contains(u.pos)) return invalid(fmt::format("unit {} stands at {}", i, outside(m, u.pos)));
        if (u.ai_pos && !m.contains(*u.ai_pos)) {
            return invalid(fmt::format("unit {} heads for {}", i, outside(m, *u.ai_pos)));
        }
    }
    for (std::size_t i = 0; i < state.map_images.size(); ++i) {
        const Pos p = state.map_images[i].pos;
        if (!m.contains(p)) return invalid(fmt::format("map picture {} stands at {}", i, outside(m, p)));
    }
    return {};
}

// The unit indexes and positions an event names, found by the types of its fields: unit indexes are the
// events' only 64-bit unsigned fields.
class EventCheck {
  public:
    // Keeps a reference to the state, which must outlive the check.
    EventCheck(const BattleState& before, std::size_t event) : before_(before), event_(event) {}

    // Reports the first problem found in the event and moves its text out, so each event gets a
    // fresh EventCheck.
    std::expected<void, std::string> operator()(const battle::BattleEvent& e) {
        std::visit([&](const auto& alt) { fields_of(alt); }, e.value);
        if (problem_.empty()) return {};
        return invalid(std::move(problem_));
    }

  private:
    template <class A>
    void fields_of(const A& alt) {
        // Goes through the described alternatives and picks the one of type A at compile time. An
        // alternative described without fields has nothing to check.
        read::for_each(read::description_of<battle::BattleEvent>.variants, [&](const auto& d) {
            if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(d)>::type, A> &&
                          requires { d.fields; }) {
                read::for_each(d.fields, [&](const auto& f) { member(f.get(alt)); });
            }
        });
    }

    template <class M>
    void member(const M&) {}
    // Chosen over the catch-all template only for an exact type match. A unit index stored in a
    // narrower integer type would fall to the template and go unchecked.
    void member(std::uint64_t unit) {
        const std::size_t count = before_.units.size();
        // Later problems do not replace the first one. The index must be below the count, so unit
        // 3 of 3 is refused.
        if (unit >= count && problem_.empty())
            problem_ = fmt::format("event {} names unit {} of {} units", event_, unit, count);
    }
    void member(Pos p) {
        if (!before_.map.contains(p) && problem_.empty())
            problem_ = fmt::format("event {} names {}", event_, outside(before_.map, p));
    }
    template <class T>
    void member(const std::vector<T>& items) {
        // Each element goes through the same overloads, so lists of indexes, positions or hits are
        // covered.
        for (const T& x : items)
            member(x);
    }
    // Without this overload a hit would land in the catch-all and its unit would be skipped.
    void member(const battle::StrategyHit& hit) { member(hit.unit); }

    const BattleState& before_;
    std::size_t event_;
    std::string problem_;
};

}  // namespace

std::expected<void, std::string> check_battle_state(const BattleState& state) {
    if (auto ok = check_state(state); !ok) return std::unexpected("invalid battle state: " + ok.error());
    return {};
}

std::expected<void, std::string> check_battle_replay(const battle::BattleReplay& replay) {
    auto ok = check_state(replay.before);
    // The loop stops at the first bad event because its condition tests ok. It is not entered when
    // the state itself failed, so events are held only against a checked map and unit list.
    for (std::size_t i = 0; ok && i < replay.events.size(); ++i)
        ok = EventCheck(replay.before, i)(replay.events[i]);
    if (!ok) return std::unexpected("invalid battle replay: " + ok.error());
    return {};
}

std::string battle_to_json(const BattleState& state) {
    return json::to_text(state);
}

std::expected<BattleState, std::string> battle_from_json(std::string_view text) {
    auto r = json::from_text<BattleState>(text);
    if (!r) return std::unexpected(r.error().text());
    // Text can parse into the right fields and still name a missing terrain or a square off the
    // map, so the state is checked before it is handed out.
    if (auto ok = check_battle_state(*r); !ok) return std::unexpected(std::move(ok.error()));
    return std::move(*r);
}

std::string replay_to_json(const battle::BattleReplay& replay) {
    return json::to_text(replay);
}

std::expected<battle::BattleReplay, std::string> replay_from_json(std::string_view text) {
    auto r = json::from_text<battle::BattleReplay>(text);
    if (!r) return std::unexpected(r.error().text());
    if (auto ok = check_battle_replay(*r); !ok) return std::unexpected(std::move(ok.error()));
    return std::move(*r);
}

}  // namespace kestrel::save
