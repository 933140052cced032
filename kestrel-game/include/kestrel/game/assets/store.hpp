#pragma once

// The asset store: pictures, sounds and the icon index by asset key, each loaded on its first request by a
// queued job without holding up the frame. A query never waits; it answers Loading, Ready or Failed, and a
// failure is final for its key (sounds may be evicted and loaded afresh).

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/game/assets/icon_index.hpp"
#include "kestrel/game/assets/load.hpp"
#include "kestrel/game/assets/sound.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/platform.hpp"

namespace kestrel::game::assets {

enum class AssetState : std::uint8_t { Loading, Ready, Failed };

struct TextureAnswer {
    AssetState state = AssetState::Loading;
    TextureHandle texture;  // set exactly when Ready
};

struct IconCell {
    TextureHandle atlas;
    platform::Rect source;  // in atlas pixels
};

// Jobs past this place in the queue wait without opening files or decoding.
inline constexpr std::size_t kRunningJobs = 6;

class AssetStore {
  public:
    // The platform's parts and the in-memory map outlive the store; the store's handles keep their own
    // references. A new store may be assigned over an old one when the data places change. Without a map
    // every file is read from the disk.
    AssetStore(store::DataDirs dirs, platform::Platform platform, const store::MemFs* memfs = nullptr);

    // The store's copies of the art settings: portraits "public" and art "remake".
    void set_public_portraits(bool on) { public_portraits_ = on; }
    void set_remake_art(bool on) { remake_art_ = on; }

    // The key of the picture slot that stands for `key` under the art settings.
    [[nodiscard]] std::string art_variant_key(std::string_view key) const;

    [[nodiscard]] TextureAnswer texture(std::string_view key);
    void preload(std::span<const std::string> keys);
    // The portrait picture, the other variant's while this one loads, "portraits/_unknown" when it failed.
    [[nodiscard]] TextureHandle portrait(std::string_view id);
    // The other portrait variant of the key when that one is ready; requests nothing.
    [[nodiscard]] TextureHandle other_variant_texture(std::string_view key) const;

    [[nodiscard]] AssetState request_sound(std::string_view key);
    [[nodiscard]] SoundHandle sound(std::string_view key);
    // The intro of a split music track; requests nothing.
    [[nodiscard]] std::optional<MusicIntro> music_intro(std::string_view key) const;
    // Forgets a ready sound (the music player leaving its track); a loading or failed one stays.
    void release_sound(std::string_view key);
    // Forgets a ready or failed sound so that the next request loads it afresh; false for a loading one.
    [[nodiscard]] bool evict_sound(std::string_view key);

    [[nodiscard]] std::optional<IconCell> icon(std::string_view name);
    [[nodiscard]] AssetState icon_state(std::string_view name);

    // Once per frame, before the screens run.
    void poll_loads();
    void record_failure(JobKind kind, std::string_view key);

    // Every key whose load failed, in order ("gfx/ui/icons.toml" for the icon index).
    [[nodiscard]] const std::vector<std::string>& failed() const { return failed_; }
    // Hands out the failures so far; later ones gather again.
    [[nodiscard]] std::vector<std::string> take_failed() { return std::exchange(failed_, {}); }
    [[nodiscard]] std::size_t queued_jobs() const { return jobs_.size(); }

  private:
    struct Loading {};
    struct Failed {};
    template <class H>
    using Slot = std::variant<Loading, H, Failed>;

    struct IndexNotRequested {};
    struct IndexLoading {};
    struct IndexFailed {};
    using IndexState = std::variant<IndexNotRequested, IndexLoading, IconIndex, IndexFailed>;

    template <class H>
    static AssetState state_of(const Slot<H>& slot);

    [[nodiscard]] std::vector<std::string> candidates_by_place(std::span<const std::string> paths) const;
    void queue(JobKind kind, std::string key, std::vector<std::string> candidates);
    void file(const LoadJob& job, LoadOutcome outcome);

    store::DataDirs dirs_;
    platform::Window* window_;
    platform::Renderer* renderer_;
    platform::AudioOut* audio_;
    platform::Log* log_;
    store::DataFiles files_;
    IndexState icon_index_;
    std::deque<LoadJob> jobs_;
    std::vector<std::string> failed_;
    std::map<std::string, Slot<TextureHandle>, std::less<>> textures_;
    std::map<std::string, Slot<SoundHandle>, std::less<>> sounds_;
    std::map<std::string, MusicIntro, std::less<>> music_intros_;
    bool public_portraits_ = false;
    bool remake_art_ = false;
};

// Evicts "bgm/{}" of every name; the names whose sound is still loading stay in the list for a later call.
void evict_converted_music(std::vector<std::string>& names, AssetStore& store);

}  // namespace kestrel::game::assets
