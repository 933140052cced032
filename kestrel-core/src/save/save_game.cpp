#include "kestrel/save/save_game.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "kestrel/campaign/describe.hpp"
#include "kestrel/drama/json.hpp"
#include "kestrel/json/parse.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/save/battle.hpp"

namespace kestrel::save {

namespace {

std::unexpected<SaveError> corrupt(save_error::Damage damage, std::string message) {
    return std::unexpected(SaveError{SaveError::Corrupt{std::move(message), damage}});
}

// A record of a newer format is refused as newer before anything else of it is read, so that its other
// keys may change in any way. Only a "version" that is a non-negative integer counts, by its low 32 bits.
std::optional<SaveError::Newer> newer_record(const json::Value& tree) {
    if (!tree.is_object()) return std::nullopt;
    const json::Value* version = tree.find("version");
    if (version == nullptr || !version->is_number_unsigned()) return std::nullopt;
    const auto v = static_cast<std::uint32_t>(version->as_u64());
    if (v <= kSaveVersion) return std::nullopt;
    SaveError::Newer newer{std::nullopt, v, kSaveVersion};
    const json::Value* needs = tree.find("needs");
    if (needs != nullptr && needs->is_string()) newer.needs = std::string(needs->as_string());
    return newer;
}

// The battle and the replay must hold together before anyone plays them.
std::expected<void, std::string> check_battles(const SaveGame& game) {
    if (game.battle) {
        if (auto ok = check_battle_state(*game.battle); !ok) return ok;
    }
    if (game.battle_replay) return check_battle_replay(*game.battle_replay);
    return {};
}

std::expected<SaveGame, SaveError> read_save(std::string_view text, std::string_view current_pack_id) {
    auto tree = json::parse(text);
    if (!tree) return corrupt(save_error::Damage::Text, tree.error().text());
    if (auto newer = newer_record(tree->root())) return std::unexpected(SaveError{std::move(*newer)});
    auto game = json::read<SaveGame>(*tree);
    if (!game) return corrupt(save_error::Damage::Fields, game.error().text());
    if (auto ok = check_battles(*game); !ok)
        return corrupt(save_error::Damage::Battle, std::move(ok.error()));
    if (game->pack_id != current_pack_id) {
        return std::unexpected(SaveError{SaveError::OtherPack{game->pack_id, std::string(current_pack_id)}});
    }
    return std::move(*game);
}

}  // namespace

SaveGame SaveGame::capture(const load::LoadedPack& pack, campaign::CampaignState campaign, SavedPlay play) {
    SaveGame game;
    game.pack_id = pack.manifest.id;
    game.pack_version = pack.manifest.version;
    game.campaign = std::move(campaign);
    game.battle = std::move(play.battle);
    game.scene = std::move(play.scene);
    game.pending_scenes = std::move(play.pending_scenes);
    game.battle_replay = std::move(play.battle_replay);
    game.version = game.content_version();
    return game;
}

std::uint32_t SaveGame::content_version() const {
    if (campaign.difficulty != campaign::Difficulty::Normal || campaign.free_edit ||
        campaign.extended_rules) {
        return 4;
    }
    if (!campaign.pending_growth.empty()) return 3;
    if (scene || !pending_scenes.empty()) return 2;
    return 1;
}

std::string SaveGame::to_json() const {
    try {
        if (const auto note = version_note(version)) return json::to_text_with_member(*this, "needs", *note);
        return json::to_text(*this);
    } catch (const std::invalid_argument&) {
        // Every text of a record comes from checked input; a text that is not UTF-8 is a fault upstream.
        throw std::logic_error("save game serialization cannot fail");
    }
}

std::expected<SaveGame, SaveError> SaveGame::from_json(std::string_view text,
                                                       std::string_view current_pack_id) {
    try {
        return read_save(text, current_pack_id);
    } catch (const std::bad_alloc&) {
        return corrupt(save_error::Damage::Size, std::string(json::kOutOfMemory));
    }
}

}  // namespace kestrel::save
