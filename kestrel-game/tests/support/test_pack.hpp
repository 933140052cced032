#pragma once

#include <memory>
#include <string>

#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/save/save_game.hpp"

namespace kestrel::test {

// A small pack "base" 1.0: a campaign of a drama, a camp whose title has a place before " — ", a battle
// and an ending; the officers hero (portrait "hero_face") and aide; the battle b1 "강변 전투".
inline load::LoadedPack small_pack() {
    load::LoadedPack pack;
    pack.manifest.id = "base";
    pack.manifest.name = "시험 팩";
    pack.manifest.version = "1.0";
    pack.campaign.title = "북방 원정";
    pack.campaign.start = "intro";
    using variant::Node;
    pack.campaign.node = {
        Node{Node::Drama{"intro", "intro_scene", "camp1"}},
        Node{Node::Camp{"camp1", "북쪽 요새 — 겨울 진지", {}, "b1", "fight"}},
        Node{Node::Camp{"camp2", "", {}, "b1", "fight"}},
        Node{Node::Camp{"camp3", "", {}, std::nullopt, "fight"}},
        Node{Node::Battle{"fight", "b1", "end", std::nullopt}},
        Node{Node::Ending{"end", std::nullopt, ""}},
    };
    pack::OfficerDef hero;
    hero.id = "hero";
    hero.name = "레온";
    hero.portrait = "hero_face";
    pack.officers.emplace(hero.id, hero);
    pack::OfficerDef aide;
    aide.id = "aide";
    aide.name = "미라";
    pack.officers.emplace(aide.id, aide);
    pack::BattleDef b1;
    b1.id = "b1";
    b1.name = "강변 전투";
    pack.battles.emplace(b1.id, b1);
    return pack;
}

inline campaign::CampaignState small_campaign() {
    campaign::CampaignState state;
    state.node = "camp1";
    campaign::OfficerState hero;
    hero.id = "hero";
    hero.class_ = "soldier";
    hero.level = 7;
    state.roster.push_back(hero);
    state.gold = 12345;
    state.inventory["herb"] = 2;
    state.play_seconds = 3725;  // 1:02:05
    return state;
}

// A record of `small_campaign` in the pack "base" 1.0, its version set to what it holds.
inline save::SaveGame small_save(std::string label, std::uint64_t saved_at = 0) {
    save::SaveGame save;
    save.pack_id = "base";
    save.pack_version = "1.0";
    save.label = std::move(label);
    save.saved_at = saved_at;
    save.campaign = small_campaign();
    save.version = save.content_version();
    return save;
}

}  // namespace kestrel::test
