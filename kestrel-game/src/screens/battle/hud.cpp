/*
 * Keeps the set of cells the enemy could strike, built again only when something in its key has
 * changed. The key is made from the battle and compared with the cached one; if they differ, the
 * stops each active enemy can reach are walked and the cells it can attack from them are gathered.
 */
#include "kestrel/game/screens/battle/hud.hpp"

#include <set>
#include <string>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::game::battle_screen {

namespace {

std::uint64_t tiles_hash(const std::vector<std::uint16_t>& tiles) {
    // Little-endian bytes, so the key is the same on every machine.
    std::string bytes;
    bytes.reserve(tiles.size() * 2);
    for (const std::uint16_t t : tiles) {
        bytes.push_back(static_cast<char>(t & 0xFF));
        bytes.push_back(static_cast<char>(t >> 8));
    }
    return script::fnv1a_64(bytes);
}

}  // namespace

void BattleHud::update_danger(const battle::BattleState& s, const load::LoadedPack& pack, bool enabled,
                              bool idle) {
    if (!enabled) {
        danger_.reset();
        return;
    }
    // Outside an idle player phase the cached cells stay as they were.
    if (s.phase != battle::Side::Player || !idle) return;
    // Whatever changes the enemy's reach must be in this key, or old cells would stay on show.
    std::vector<std::uint64_t> key{s.turn, tiles_hash(s.map.tiles), 0};
    key.reserve(3 + s.units.size() * 3);
    for (const battle::Unit& u : s.units) {
        key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(u.pos.x)));
        key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(u.pos.y)));
        // Bit 0 is active, bit 1 a status, and the side sits above them: an active unit without
        // status whose side has the value 2 gives 9.
        key.push_back((u.active() ? 1u : 0u) + (u.has_status() ? 2u : 0u) +
                      4u * static_cast<std::uint64_t>(u.side));
    }
    if (danger_ && danger_->key == key) return;
    std::set<map::Pos> cells;
    for (const battle::Unit& u : s.units) {
        if (u.side != battle::Side::Enemy || !u.active()) continue;
        const battle::MoveRange range = battle::movement_range(s, pack, u.id);
        const auto threaten = [&](map::Pos from) {
            for (const map::Pos cell : battle::attack_range_tiles(s, pack, u.id, from.x, from.y))
                cells.insert(cell);
        };
        // An enemy with no stop can still strike from where it stands.
        if (range.stops.empty()) threaten(u.pos);
        for (const auto& [stop, step] : range.stops)
            threaten(stop);
    }
    danger_ = DangerCache{std::move(key), {cells.begin(), cells.end()}};
}

}  // namespace kestrel::game::battle_screen
