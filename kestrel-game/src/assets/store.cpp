/*
 * Loads textures, sounds and the icon index on demand, without making the caller wait. A request
 * that finds no slot for its key marks one as Loading, queues a job and returns. Repeated calls to
 * poll_loads advance the front of the queue and pass each finished outcome to file, which puts a
 * handle or a failure into the slot. Later requests only read the slot, so callers ask again each
 * time they need the asset. The slot maps and the queue must stay in step: a Loading slot is what
 * keeps a key from being queued twice.
 */
#include "kestrel/game/assets/store.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "kestrel/game/assets/reads.hpp"

namespace kestrel::game::assets {
namespace {

// These suffixes exist only in slot keys: they let two versions of one picture be cached side by
// side.
constexpr std::string_view kPublic = "#public";
constexpr std::string_view kRemake = "#remake";
constexpr std::string_view kAtlasKey = "ui/icons";
constexpr std::string_view kUnknownPortrait = "_unknown";

// The icon index has no key of its own, so its case leaves the switch for the fixed text.
std::string what_failed(JobKind kind, std::string_view key) {
    switch (kind) {
        case JobKind::Texture:
            return fmt::format("texture `{}`", key);
        case JobKind::Sound:
            return fmt::format("sound `{}`", key);
        case JobKind::IconIndex:
            break;
    }
    return "icon index";
}

}  // namespace

// Only the addresses of the window, renderer, audio and log are kept, so they must outlive the
// store, as must memfs.
AssetStore::AssetStore(store::DataDirs dirs, platform::Platform platform, const store::MemFs* memfs)
    : dirs_(std::move(dirs)),
      window_(&platform.window),
      renderer_(&platform.renderer),
      audio_(&platform.audio),
      log_(&platform.log),
      files_(disk_reads(platform.files), memfs) {}

template <class H>
AssetState AssetStore::state_of(const Slot<H>& slot) {
    if (std::holds_alternative<Loading>(slot)) return AssetState::Loading;
    if (std::holds_alternative<Failed>(slot)) return AssetState::Failed;
    return AssetState::Ready;
}

// Gives the key a texture is stored under. With a valid original_index and public_portraits_ set,
// "portraits/a" becomes "portraits/a#public"; other keys come back unchanged unless the remake
// rule applies.
std::string AssetStore::art_variant_key(std::string_view key) const {
    // An index that is unset or past the end of chain_dirs turns both variants off, whatever the
    // flags say.
    if (!dirs_.original_index || *dirs_.original_index >= dirs_.chain_dirs.size()) return std::string(key);
    if (public_portraits_ && key.starts_with("portraits/")) return fmt::format("{}{}", key, kPublic);
    if (remake_art_ && (key.starts_with("maps/") || key.starts_with("units/")))
        return fmt::format("{}{}", key, kRemake);
    return std::string(key);
}

// Merges the paths' candidate lists rank by rank, so an earlier place wins over a preferred
// extension. Lists [A.wav, B.wav] and [A.ogg, B.ogg] give A.wav, A.ogg, B.wav, B.ogg.
std::vector<std::string> AssetStore::candidates_by_place(std::span<const std::string> paths) const {
    std::vector<std::vector<std::string>> places;
    std::size_t most = 0;
    for (const std::string& path : paths) {
        places.push_back(store::candidate_data_paths(dirs_, path));
        most = std::max(most, places.back().size());
    }
    std::vector<std::string> out;
    // The lists may differ in length; a shorter one simply drops out of the later rounds.
    for (std::size_t place = 0; place < most; ++place)
        for (auto& list : places)
            if (place < list.size()) out.push_back(std::move(list[place]));
    return out;
}

// Does not look for duplicates: the caller sets the slot or index state to loading first, and that
// state stops a second job.
void AssetStore::queue(JobKind kind, std::string key, std::vector<std::string> candidates) {
    LoadJob job;
    job.kind = kind;
    job.key = std::move(key);
    job.candidates.assign(std::make_move_iterator(candidates.begin()),
                          std::make_move_iterator(candidates.end()));
    jobs_.push_back(std::move(job));
}

// Returns a handle only with Ready. A failed slot is answered as Failed again and queues nothing,
// so a missing picture is not searched for on every call.
TextureAnswer AssetStore::texture(std::string_view key) {
    std::string variant = art_variant_key(key);
    if (const auto found = textures_.find(variant); found != textures_.end()) {
        if (const auto* handle = std::get_if<TextureHandle>(&found->second))
            return {AssetState::Ready, *handle};
        return {state_of(found->second), nullptr};
    }
    // The files are named after the caller's key; the suffix of a variant never reaches a path.
    const std::string plain = fmt::format("gfx/{}.png", key);
    std::vector<std::string> candidates;
    // The remake folder is tried first and the plain paths follow, so a picture without a remake
    // still loads, stored under the suffixed key.
    if (variant.ends_with(kRemake)) {
        candidates = store::candidate_data_paths(dirs_, fmt::format("gfx/remake/{}.png", key));
        for (std::string& path : store::candidate_data_paths(dirs_, plain))
            candidates.push_back(std::move(path));
    } else if (variant == key) {
        candidates = store::candidate_data_paths(dirs_, plain);
    } else {
        // No result from chain_paths_from and an empty list are treated alike: both fall back to
        // the ordinary candidates.
        candidates = store::chain_paths_from(dirs_, plain).value_or(std::vector<std::string>());
        if (candidates.empty()) candidates = store::candidate_data_paths(dirs_, plain);
    }
    // The slot copies the key here because the next line moves it into the job; swapping the two
    // would store an emptied key.
    textures_.emplace(variant, Loading{});
    queue(JobKind::Texture, std::move(variant), std::move(candidates));
    return {AssetState::Loading, nullptr};
}

// The answers are dropped because only the queueing matters; a key that already has a slot costs
// just a lookup.
void AssetStore::preload(std::span<const std::string> keys) {
    for (const std::string& key : keys)
        static_cast<void>(texture(key));
}

// While the wanted variant loads, the other one is shown if it is already there, so switching
// public_portraits_ need not blank a portrait. A failed portrait falls back to the shared unknown
// picture.
TextureHandle AssetStore::portrait(std::string_view id) {
    const std::string key = fmt::format("portraits/{}", id);
    TextureAnswer answer = texture(key);
    switch (answer.state) {
        case AssetState::Loading:
            return other_variant_texture(key);
        case AssetState::Ready:
            return std::move(answer.texture);
        case AssetState::Failed:
            break;
    }
    // The handle is null while this picture is itself loading or if it failed, so callers must
    // accept null.
    return texture(fmt::format("portraits/{}", kUnknownPortrait)).texture;
}

// Only looks at existing slots and never queues, so the variant that is not wanted is not loaded
// for its own sake.
TextureHandle AssetStore::other_variant_texture(std::string_view key) const {
    const std::string variant = art_variant_key(key);
    // A suffixed key has the plain one as its counterpart, and a plain key has the "#public" one.
    const std::string other = variant != key ? std::string(key) : fmt::format("{}{}", key, kPublic);
    const auto found = textures_.find(other);
    if (found == textures_.end()) return nullptr;
    const auto* handle = std::get_if<TextureHandle>(&found->second);
    return handle != nullptr ? *handle : nullptr;
}

// The first call for a key queues its load, later ones report the slot. For "sfx/hit" the paths
// are "sfx/hit.wav", then "sfx/hit.ogg".
AssetState AssetStore::request_sound(std::string_view key) {
    // Without a device every sound would fail for the same reason, which the platform has logged once:
    // the files are not at fault, so none is read, logged or counted as failed.
    if (!audio_->has_device()) return AssetState::Failed;
    if (const auto found = sounds_.find(key); found != sounds_.end()) return state_of(found->second);
    // Effects prefer a WAV file at a place, music an Ogg one.
    const std::vector<std::string> paths =
        key.starts_with("sfx/") ? std::vector{fmt::format("{}.wav", key), fmt::format("{}.ogg", key)}
                                : std::vector{fmt::format("{}.ogg", key), fmt::format("{}.wav", key)};
    sounds_.emplace(std::string(key), Loading{});
    queue(JobKind::Sound, std::string(key), candidates_by_place(paths));
    return AssetState::Loading;
}

// Also starts the load when needed. Ready is returned only for a slot that holds a handle, so the
// lookup and std::get need no further check.
SoundHandle AssetStore::sound(std::string_view key) {
    if (request_sound(key) != AssetState::Ready) return nullptr;
    return std::get<SoundHandle>(sounds_.find(key)->second);
}

std::optional<MusicIntro> AssetStore::music_intro(std::string_view key) const {
    const auto found = music_intros_.find(key);
    if (found == music_intros_.end()) return std::nullopt;
    return found->second;
}

// Drops only a loaded sound. A Loading slot stays because its job is still queued, and a Failed
// one stays so that the failure is remembered.
void AssetStore::release_sound(std::string_view key) {
    const auto found = sounds_.find(key);
    if (found == sounds_.end() || !std::holds_alternative<SoundHandle>(found->second)) return;
    sounds_.erase(found);
    if (const auto intro = music_intros_.find(key); intro != music_intros_.end()) music_intros_.erase(intro);
}

// Unlike release_sound, this forgets failures too, so the next request reads the files again. An
// unknown key counts as evicted.
bool AssetStore::evict_sound(std::string_view key) {
    const auto found = sounds_.find(key);
    if (found != sounds_.end()) {
        // Without the slot, a new request would queue a second job while the first could still
        // file its older result.
        if (std::holds_alternative<Loading>(found->second)) return false;
        sounds_.erase(found);
    }
    if (const auto intro = music_intros_.find(key); intro != music_intros_.end()) music_intros_.erase(intro);
    return true;
}

// Needs the atlas first and the index second: the index is not requested until the atlas texture
// is ready, so a name is found only some calls later.
std::optional<IconCell> AssetStore::icon(std::string_view name) {
    TextureAnswer atlas = texture(kAtlasKey);
    if (!atlas.texture) return std::nullopt;
    if (std::holds_alternative<IndexNotRequested>(icon_index_)) {
        icon_index_ = IndexLoading{};
        queue(JobKind::IconIndex, std::string(), store::candidate_data_paths(dirs_, kIconIndexPath));
        return std::nullopt;
    }
    const auto* index = std::get_if<IconIndex>(&icon_index_);
    if (index == nullptr) return std::nullopt;
    const auto cell = index->icons.find(name);
    if (cell == index->icons.end()) return std::nullopt;
    // Cells are stored in tiles, the result is in pixels: cell {3, 2} with tile_size 32 gives x
    // 96, y 64 and a 32 by 32 area.
    const auto size = static_cast<float>(index->tile_size);
    return IconCell{
        std::move(atlas.texture),
        {static_cast<float>(cell->second[0]) * size, static_cast<float>(cell->second[1]) * size, size, size}};
}

// The call to icon may itself queue the index, so the index state is read after it. Failed covers
// both a failed index and a name the loaded index lacks.
AssetState AssetStore::icon_state(std::string_view name) {
    const AssetState atlas = texture(kAtlasKey).state;
    if (atlas != AssetState::Ready) return atlas;
    if (icon(name)) return AssetState::Ready;
    if (std::holds_alternative<IndexNotRequested>(icon_index_) ||
        std::holds_alternative<IndexLoading>(icon_index_))
        return AssetState::Loading;
    return AssetState::Failed;
}

void AssetStore::poll_loads() {
    // The count starts at zero on each call and is handed to each job polled in it.
    unsigned decodes = 0;
    const LoadContext cx{files_, *renderer_, *audio_, window_->clock()};
    std::size_t i = 0;
    // Only the first jobs of the queue run; one that finishes makes room for the next in the same frame.
    while (i < std::min(jobs_.size(), kRunningJobs)) {
        LoadOutcome outcome = poll_load_job(jobs_[i], decodes, cx);
        if (std::holds_alternative<LoadPending>(outcome)) {
            // Only a pending job moves the position on. After an erase the next job has slid into
            // the same index and is polled there.
            ++i;
            continue;
        }
        // The job is moved out before the erase because file still needs its kind and key.
        const LoadJob job = std::move(jobs_[i]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
        file(job, std::move(outcome));
    }
}

// An outcome is accepted only if it fits the job's kind. A mismatch is logged and recorded as a
// failure, so the slot does not stay Loading for good.
void AssetStore::file(const LoadJob& job, LoadOutcome outcome) {
    if (auto* texture = std::get_if<TextureReady>(&outcome); texture && job.kind == JobKind::Texture) {
        textures_.insert_or_assign(job.key, std::move(texture->texture));
    } else if (auto* sound = std::get_if<SoundReady>(&outcome); sound && job.kind == JobKind::Sound) {
        // The intro is replaced or removed together with its sound, so an intro from an earlier
        // load cannot precede a new track.
        if (sound->intro) {
            music_intros_.insert_or_assign(job.key, std::move(*sound->intro));
        } else if (const auto intro = music_intros_.find(job.key); intro != music_intros_.end()) {
            music_intros_.erase(intro);
        }
        sounds_.insert_or_assign(job.key, std::move(sound->main));
    } else if (auto* index = std::get_if<IconIndexReady>(&outcome); index && job.kind == JobKind::IconIndex) {
        icon_index_ = std::move(index->index);
    } else if (auto* failed = std::get_if<LoadFailed>(&outcome)) {
        log_->warning(
            platform::log_target::kAssets,
            fmt::format("media: {} unavailable ({})", what_failed(job.kind, job.key), failed->message));
        record_failure(job.kind, job.key);
    } else {
        log_->error(platform::log_target::kAssets, "media: mismatched load outcome");
        record_failure(job.kind, job.key);
    }
}

// Texture keys are listed with their variant suffix. A sound that is evicted and fails again is
// added once more.
void AssetStore::record_failure(JobKind kind, std::string_view key) {
    switch (kind) {
        case JobKind::Texture:
            textures_.insert_or_assign(std::string(key), Failed{});
            failed_.emplace_back(key);
            return;
        case JobKind::Sound:
            sounds_.insert_or_assign(std::string(key), Failed{});
            failed_.emplace_back(key);
            return;
        case JobKind::IconIndex:
            icon_index_ = IndexFailed{};
            failed_.emplace_back(kIconIndexPath);
            return;
    }
}

// Names whose sound is still loading stay in the list, so a later call can try them again; the
// evicted ones are removed.
void evict_converted_music(std::vector<std::string>& names, AssetStore& store) {
    std::erase_if(names,
                  [&](const std::string& name) { return store.evict_sound(fmt::format("bgm/{}", name)); });
}

}  // namespace kestrel::game::assets
