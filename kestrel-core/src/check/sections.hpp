#pragma once

// The sections of check_pack and the small helpers they share.

#include <string>
#include <string_view>

#include "kestrel/check/context.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::check::detail {

inline void error(PackCheck& check, std::string_view subject, std::string message) {
    push_diagnostic(check, Severity::Error, subject, std::move(message));
}

inline void warning(PackCheck& check, std::string_view subject, std::string message) {
    push_diagnostic(check, Severity::Warning, subject, std::move(message));
}

// Empty once White_Space is trimmed from both ends.
bool blank(std::string_view text);

// "[x, y]".
std::string pos_text(map::Pos pos);

// The terrain with this id, by a linear search of the pack's terrain list.
const pack::TerrainDef* find_terrain(const load::LoadedPack& pack, std::string_view id);

std::string_view item_kind_name(pack::ItemKind kind);

std::string media_key_message(std::string_view image);

// The terrain id of a cell inside the map; null when the cell's index lies outside the map's terrain list.
const std::string* cell_terrain(const map::BattleMap& map, map::Pos pos);

// Phase 7 of check_battle: enemies that no attack can ever reach, when defeating them all is the only way
// to win.
void check_unattackable_enemies(PackCheck& check, const pack::BattleDef& battle, std::string_view subject,
                                const map::BattleMap& map);

// Phase 8 of check_battle: conditions, events, groups, stages, treasures, reward and scenes.
void check_battle_story(PackCheck& check, const pack::BattleDef& battle, std::string_view subject,
                        const map::BattleMap* map, const NameSet& known);

// Sections, in the order check_pack runs them.
void check_game_rules(PackCheck& check);
void check_terrain(PackCheck& check);
void check_classes(PackCheck& check);
void check_strategies(PackCheck& check);
void check_items(PackCheck& check);
void check_officers(PackCheck& check);
void check_maps(PackCheck& check);
void check_battles(PackCheck& check);
void check_scene_commands(PackCheck& check);
void check_unplayed_scenes(PackCheck& check);
void check_campaign(PackCheck& check);
void check_campaign_nodes(PackCheck& check);
void check_flags(PackCheck& check);

}  // namespace kestrel::check::detail
