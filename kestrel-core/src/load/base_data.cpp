/*
 * Flattens a loaded pack into one BaseGameData value: full record lists, short summaries and a few
 * derived lists. assemble_game_data copies out of the pack and leaves it unchanged, and the
 * helpers work out which officers can join and which class speaks for a sprite.
 */
#include "kestrel/load/base_data.hpp"

#include <algorithm>
#include <set>
#include <variant>

namespace kestrel::load {

namespace {

template <class T>
std::vector<T> values_of(const ById<T>& records) {
    std::vector<T> out;
    out.reserve(records.size());
    for (const auto& [id, r] : records)
        out.push_back(r);
    return out;
}

// Unites the starting officers with the officer of each Join command found in a scene's command
// list. The set removes duplicates, so an officer who starts and also joins later appears once,
// and the result comes out sorted by id.
std::vector<std::string> joinable_officers(const LoadedPack& pack) {
    std::set<std::string, std::less<>> ids(pack.campaign.starting_officers.begin(),
                                           pack.campaign.starting_officers.end());
    for (const auto& [id, scene] : pack.scenes)
        for (const auto& command : scene.commands)
            if (const auto* join = std::get_if<script::cmd::Join>(&command)) ids.insert(join->officer);
    return {ids.begin(), ids.end()};
}

}  // namespace

// A class named after its sprite represents it; another class does so only when no such namesake
// exists. With classes `rider` and `guard` both drawn as `rider`, `rider` passes and `guard` does
// not. Were both drawn as `horse`, with no class `horse`, both would pass.
bool stands_for_sprite(const pack::ClassDef& c, std::span<const pack::ClassDef> classes) {
    if (c.id == c.sprite) return true;
    return std::ranges::none_of(
        classes, [&](const pack::ClassDef& o) { return o.id == c.sprite && o.sprite == c.sprite; });
}

std::vector<SpriteMoveType> sprite_move_types(std::span<const pack::ClassDef> classes) {
    std::vector<SpriteMoveType> out;
    for (const auto& c : classes)
        if (stands_for_sprite(c, classes)) out.push_back({c.sprite, c.move_type});
    return out;
}

BaseGameData assemble_game_data(const LoadedPack& pack, std::string_view extends,
                                std::uint8_t edition_choice) {
    BaseGameData out;
    out.extends = std::string(extends);
    // An officer without a portrait falls back to the officer id as portrait key, as terrain
    // without a tile does below.
    for (const auto& [id, o] : pack.officers)
        out.officer_summaries.push_back({o.id, o.name, o.hanja, o.portrait.value_or(o.id)});
    out.officers = values_of(pack.officers);
    for (const auto& t : pack.terrain)
        out.terrain_summaries.push_back({t.id, t.tile.value_or(t.id)});
    std::set<std::string, std::less<>> sprites;
    for (const auto& [id, c] : pack.classes) {
        sprites.insert(c.sprite);
        out.class_summaries.push_back({c.id, c.sprite});
    }
    out.class_sprite_keys.assign(sprites.begin(), sprites.end());
    for (const auto& [id, item] : pack.items)
        out.item_summaries.push_back({item.id, item.name, item.hanja});
    out.battles = values_of(pack.battles);
    out.joinable_officers = joinable_officers(pack);
    out.terrain = pack.terrain;
    out.classes = values_of(pack.classes);
    // Reads `out.classes`, so it has to follow the line that fills it.
    out.sprite_move_types = sprite_move_types(out.classes);
    out.strategies = values_of(pack.strategies);
    out.items = values_of(pack.items);
    out.rules = pack.rules;
    out.campaign = pack.campaign;
    out.has_game_rules = !pack.files.game.path.empty();
    out.has_campaign = !pack.files.campaign.path.empty();
    out.edition_choice = edition_choice;
    return out;
}

}  // namespace kestrel::load
