// The battle as it is shown: the visuals, the animation queue, and the art files and sprite keys.

#include <algorithm>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/art.hpp"
#include "kestrel/platform/log.hpp"

namespace kestrel::game::battle_screen {

namespace {

// An art file's text parsed, or the read's own error.
template <class File>
std::expected<File, std::string> parsed(std::expected<std::string, std::string> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    return File::from_toml_str(*read);
}

}  // namespace

// Every class gets its whole row of sprite keys here, one per side index, so class_sprite_key can
// hand them out without building them again. Classes that share a sprite share one row, which is
// simply written again with the same keys.
BattleShow::BattleShow(const battle::BattleState& state, const load::LoadedPack& pack)
    : visuals_(BattleVisuals::create(state)) {
    for (const auto& [id, def] : pack.classes) {
        class_sprites_[id] = def.sprite;
        auto& keys = sprite_keys_[def.sprite];
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = sprite_key(def.sprite, i);
    }
}

// Only opens the two texts; read_art_files polls them and takes the results.
void BattleShow::open(const BattleContext& ctx) {
    units_file_ = PendingText::open(ctx.dirs, ctx.files, kUnitsArtFile);
    fx_file_ = PendingText::open(ctx.dirs, ctx.files, kFxArtFile);
}

// The two files are handled independently: a poll with no result skips its block, and a failed
// read or parse logs a warning and leaves the current sprites or effect definitions as they were.
void BattleShow::read_art_files(const BattleContext& ctx, const battle::BattleState& state) {
    if (auto read = units_file_.poll()) {
        auto file = parsed<pack::UnitSpritesFile>(std::move(*read));
        if (!file) {
            ctx.log.warning(kLogTarget, pack::unit_sprites_unavailable(file.error()));
        } else {
            // Only officers present in this battle add their drawn sprites, while every status
            // sprite is included. Duplicate ids are harmless because the keys are made unique
            // below.
            std::vector<std::string> ids;
            for (const battle::Unit& u : state.units) {
                if (!u.officer) continue;
                if (const auto listed = file->officers.find(*u.officer); listed != file->officers.end())
                    for (const auto& [usual, drawn] : listed->second)
                        ids.push_back(drawn);
            }
            for (const auto& [status, sprite] : file->statuses)
                ids.push_back(sprite);
            std::vector<std::string> keys;
            for (const std::string& id : ids) {
                // A sprite that already has a row, for example from a class, keeps it; keys are
                // built only for a newly added id.
                auto [entry, added] = sprite_keys_.try_emplace(id);
                if (added)
                    for (std::size_t side = 0; side < entry->second.size(); ++side)
                        entry->second[side] = sprite_key(id, side);
                keys.insert(keys.end(), entry->second.begin(), entry->second.end());
            }
            // std::ranges::unique drops only neighbouring duplicates, so the sort has to come
            // first.
            std::ranges::sort(keys);
            keys.erase(std::ranges::unique(keys).begin(), keys.end());
            ctx.assets.preload(keys);
            unit_sprites_ = std::move(*file);
        }
    }
    if (auto read = fx_file_.poll()) {
        auto file = parsed<pack::FxFile>(std::move(*read));
        if (!file) {
            ctx.log.warning(kLogTarget, pack::fx_unavailable(file.error()));
        } else {
            // Must run before the move below, which takes the definitions out of the file.
            for (const auto& [id, def] : file->fx)
                static_cast<void>(ctx.assets.texture(fmt::format("fx/{}", id)));
            fx_defs_ = std::move(file->fx);
        }
    }
}

// The steps are built with the effect definitions held at this moment. BattleAnim::enqueue raises
// the resync flag even when the events yield no steps.
void BattleShow::enqueue(const battle::Events& events, const battle::BattleState& state,
                         const load::LoadedPack& pack) {
    anim_.enqueue(BattleAnim::from_events(events, state, pack, fx_defs_));
}

// The span views requests_, which the next call clears, so the caller must use the requests before
// playing again.
std::span<AnimRequest> BattleShow::play(float dt, bool hurry) {
    requests_.clear();
    anim_.update(dt, hurry, visuals_, fx_defs_, requests_);
    return requests_;
}

// Returns true once, when the queue has gone idle after an enqueue. Batches queued before that
// moment share a single resync.
bool BattleShow::take_resync() {
    if (!anim_.resync || !anim_.idle()) return false;
    anim_.resync = false;
    return true;
}

// An unknown class id is its own sprite id. In that case the view refers to the argument, so the
// caller's string must outlive the result.
std::string_view BattleShow::class_sprite(std::string_view class_id) const {
    const auto sprite = class_sprites_.find(class_id);
    return sprite == class_sprites_.end() ? class_id : std::string_view(sprite->second);
}

std::string BattleShow::class_sprite_key(std::string_view class_id, std::size_t side) const {
    const std::string_view id = class_sprite(class_id);
    if (const auto keyed = sprite_keys_.find(id); keyed != sprite_keys_.end()) return keyed->second[side];
    return sprite_key(id, side);
}

// Replaces rows already stored under the same id, unlike read_art_files, which keeps them; rows
// for other ids stay.
void BattleShow::use_unit_sprites(pack::UnitSpritesFile file, const SpriteKeys& keys) {
    unit_sprites_ = std::move(file);
    for (const auto& [id, row] : keys)
        sprite_keys_.insert_or_assign(id, row);
}

}  // namespace kestrel::game::battle_screen
