#pragma once

// What original mode's converter needs of the base pack, copied out of the loaded pack so that it can
// cross to the converter's worker thread and outlive the pack.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::load {

struct OfficerSummary {
    std::string id;
    std::string name;
    std::string hanja;
    std::string portrait;  // the officer's portrait, or his id when he names none

    bool operator==(const OfficerSummary&) const = default;
};

struct TerrainSummary {
    std::string id;
    std::string tile;  // the terrain's tile, or its id when it names none

    bool operator==(const TerrainSummary&) const = default;
};

struct ClassSummary {
    std::string id;
    std::string sprite;

    bool operator==(const ClassSummary&) const = default;
};

struct ItemSummary {
    std::string id;
    std::string name;
    std::string hanja;

    bool operator==(const ItemSummary&) const = default;
};

struct SpriteMoveType {
    std::string sprite;
    std::string move_type;

    bool operator==(const SpriteMoveType&) const = default;
};

// Records in id order unless said otherwise.
struct BaseGameData {
    std::string extends;  // the base pack's directory as the converted pack's `extends` names it
    std::vector<OfficerSummary> officer_summaries;
    std::vector<pack::OfficerDef> officers;
    std::vector<TerrainSummary> terrain_summaries;  // the pack's terrain order
    std::vector<std::string> class_sprite_keys;     // distinct, byte order
    std::vector<ClassSummary> class_summaries;
    std::vector<ItemSummary> item_summaries;
    std::vector<pack::BattleDef> battles;
    // Distinct, byte order: the campaign's starting officers and everyone a drama scene has join. The
    // starting officers count too: they are in the army from the start, just as if a scene had them join.
    std::vector<std::string> joinable_officers;
    std::vector<pack::TerrainDef> terrain;  // the pack's terrain order
    // One pair per class that stands for its sprite: its id is its sprite, or no class has that sprite
    // as both id and sprite.
    std::vector<SpriteMoveType> sprite_move_types;
    std::vector<pack::ClassDef> classes;
    std::vector<pack::StrategyDef> strategies;
    std::vector<pack::ItemDef> items;
    pack::GameRules rules;       // meaningful only when has_game_rules
    pack::CampaignDef campaign;  // meaningful only when has_campaign
    // Whether the chain lists a game rules file and a campaign file (a loaded chain always does; a
    // record built from less, as the converter's tests do, need not).
    bool has_game_rules = false;
    bool has_campaign = false;
    // Set by the caller before the record goes to the converter.
    std::optional<std::string> base_fingerprint;
    bool music_flag = false;
    bool art_flag = false;
    std::uint8_t edition_choice = 255;  // 255: identify the edition automatically

    bool operator==(const BaseGameData&) const = default;
};

// Whether `c` stands for its sprite key among `classes`: its id is its sprite, or no class has that
// sprite as both its id and its sprite. A class that borrows the sprite of a class drawn with its own id
// leaves the sprite to that class.
[[nodiscard]] bool stands_for_sprite(const pack::ClassDef& c, std::span<const pack::ClassDef> classes);

// One pair per class of `classes` that stands for its sprite key, in the order of `classes`.
[[nodiscard]] std::vector<SpriteMoveType> sprite_move_types(std::span<const pack::ClassDef> classes);

BaseGameData assemble_game_data(const LoadedPack& pack, std::string_view extends,
                                std::uint8_t edition_choice);

}  // namespace kestrel::load
