/*
 * Checks the store that the game asks for pictures, icons and sounds by key. The first request for
 * a key queues a load job and answers Loading; poll_loads, called once a frame, moves the jobs on
 * and files each result as Ready or Failed under its key. Asking again only reads that state, so a
 * test alternates requests with frame() and looks at how the answer changes. Paths are built from
 * the pack directories, and the art settings change both the key a picture is filed under and the
 * order in which places are tried. The fake files record every request, which makes that order
 * visible.
 */
#include "kestrel/game/assets/store.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/platform/image.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/headless.hpp"
#include "support/wav.hpp"

namespace kestrel::game::assets {
namespace {
namespace KESTREL_UNITY_ID {

using Paths = std::vector<std::string>;

// One row high and w wide; the tests use the width to tell which file a texture came from.
Bytes png(std::uint32_t w) {
    auto bytes = platform::encode_png({w, 1, std::vector<std::uint8_t>(std::size_t{w} * 4, 90)});
    if (!bytes) throw std::runtime_error(bytes.error());
    return *bytes;
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A mod pack over the converted original pack and the base pack.
store::DataDirs chain_dirs(std::optional<std::size_t> original_index) {
    store::DataDirs dirs;
    // The chain directories are relative to the pack, so they are appended to its prefix as they
    // stand: "mod/" and "../original" lead to "mod/../original/".
    dirs.pack_prefix = "mod/";
    dirs.chain_dirs = {"../original", "../base"};
    dirs.original_index = original_index;
    return dirs;
}

// Stores made by one test share the same platform, so its log and its list of requested files
// collect entries from all of them.
class AssetStoreTest : public ::testing::Test {
  protected:
    AssetStore make(store::DataDirs dirs) { return AssetStore(std::move(dirs), h.platform()); }

    // Jobs advance in poll_loads alone. A test controls the loading exactly by counting these
    // calls.
    void frame(AssetStore& store) {
        h.window.begin_frame();
        store.poll_loads();
    }

    std::vector<std::string> log_texts() const {
        std::vector<std::string> out;
        for (const auto& r : h.log.records())
            out.push_back(r.text);
        return out;
    }

    test::Headless h{{64, 64}};
};

TEST_F(AssetStoreTest, OneJobForTwoRequestsOfAKey) {
    AssetStore store = make(chain_dirs(std::nullopt));
    h.files.add("mod/gfx/bg/camp.png", png(3));
    EXPECT_EQ(store.texture("bg/camp").state, AssetState::Loading);
    // The second request finds the job of the first, so the queue still holds one job and the file
    // is read once.
    EXPECT_EQ(store.texture("bg/camp").state, AssetState::Loading);
    EXPECT_EQ(store.queued_jobs(), 1u);
    frame(store);
    const TextureAnswer ready = store.texture("bg/camp");
    EXPECT_EQ(ready.state, AssetState::Ready);
    ASSERT_TRUE(ready.texture);
    EXPECT_EQ(ready.texture->width(), 3u);
    // The pack itself comes first and has the file, so the two directories behind it are not
    // asked.
    EXPECT_EQ(h.files.requested(), Paths{"mod/gfx/bg/camp.png"});
}

// One combination of settings and key, with the slot it is filed under and the complete list of
// paths tried.
struct CandidateCase {
    const char* name;
    std::optional<std::size_t> original_index;
    bool public_portraits;
    bool remake_art;
    std::string key;
    std::string slot;  // the key the store files it under
    Paths tried;
};

TEST_F(AssetStoreTest, ArtSettingsChooseTheSlotAndTheOrderOfPlaces) {
    // The usual order: the pack, then its chain from first to last.
    const Paths plain{"mod/gfx/{}.png", "mod/../original/gfx/{}.png", "mod/../base/gfx/{}.png"};
    const auto with = [](const Paths& templates, std::string_view key) {
        Paths out;
        // The template is known only at run time, so fmt needs fmt::runtime to accept it.
        for (const auto& t : templates)
            out.push_back(fmt::format(fmt::runtime(t), key));
        return out;
    };
    const auto join = [](Paths a, const Paths& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Public portraits rotate the usual order so that it begins at the original pack. Index 0
    // gives original, base, mod, and index 1, used in a case below, gives base, mod, original.
    const Paths original_first{"mod/../original/gfx/{}.png", "mod/../base/gfx/{}.png", "mod/gfx/{}.png"};
    // Remake art has a directory of its own in every place. All of these are tried before the
    // first ordinary path, so a remake picture in the last place still wins over an ordinary one
    // in the pack.
    const Paths remake{"mod/gfx/remake/{}.png", "mod/../original/gfx/remake/{}.png",
                       "mod/../base/gfx/remake/{}.png"};
    // A setting takes effect only for its own kind of key and only with a usable original index.
    // The chain has two entries, so index 2 lies past its end and is treated like no index: no
    // suffix on the slot and the usual order.
    const std::vector<CandidateCase> cases = {
        {"public portrait", 0, true, false, "portraits/hero", "portraits/hero#public",
         with(original_first, "portraits/hero")},
        {"public portrait, original later in the chain", 1, true, false, "portraits/hero",
         "portraits/hero#public",
         with(Paths{"mod/../base/gfx/{}.png", "mod/gfx/{}.png", "mod/../original/gfx/{}.png"},
              "portraits/hero")},
        {"remake unit", 0, false, true, "units/spear", "units/spear#remake",
         join(with(remake, "units/spear"), with(plain, "units/spear"))},
        {"remake map", 0, true, true, "maps/ford", "maps/ford#remake",
         join(with(remake, "maps/ford"), with(plain, "maps/ford"))},
        {"backgrounds are never remapped", 0, true, true, "bg/camp", "bg/camp", with(plain, "bg/camp")},
        {"nor the interface", 0, true, true, "ui/title", "ui/title", with(plain, "ui/title")},
        {"no original pack", std::nullopt, true, true, "portraits/hero", "portraits/hero",
         with(plain, "portraits/hero")},
        {"an original index past the chain", 2, true, true, "units/spear", "units/spear",
         with(plain, "units/spear")},
    };
    for (const CandidateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform for each case starts with no recorded requests, so the list below holds
        // this case alone.
        test::Headless fresh{{16, 16}};
        AssetStore store(chain_dirs(c.original_index), fresh.platform());
        store.set_public_portraits(c.public_portraits);
        store.set_remake_art(c.remake_art);
        EXPECT_EQ(store.art_variant_key(c.key), c.slot);
        static_cast<void>(store.texture(c.key));
        fresh.window.begin_frame();
        store.poll_loads();  // every place is missing, so the job tries them all at once
        EXPECT_EQ(fresh.files.requested(), c.tried);
        // The failure is filed under the slot and not under the key that was asked for, so one
        // variant can fail without marking the other.
        EXPECT_EQ(store.failed(), Paths{c.slot});
    }
}

TEST_F(AssetStoreTest, EffectsPreferWavAndMusicOggAtEachPlace) {
    AssetStore store = make(chain_dirs(std::nullopt));
    EXPECT_EQ(store.request_sound("sfx/hit"), AssetState::Loading);
    EXPECT_EQ(store.request_sound("bgm/march"), AssetState::Loading);
    frame(store);
    // Three places with two extensions make six paths for each sound. Both extensions are tried at
    // one place before the next, so an Ogg effect in the pack wins over a WAV further down the
    // chain.
    EXPECT_EQ(h.files.requested(), (Paths{"mod/sfx/hit.wav", "mod/sfx/hit.ogg", "mod/../original/sfx/hit.wav",
                                          "mod/../original/sfx/hit.ogg", "mod/../base/sfx/hit.wav",
                                          "mod/../base/sfx/hit.ogg", "mod/bgm/march.ogg", "mod/bgm/march.wav",
                                          "mod/../original/bgm/march.ogg", "mod/../original/bgm/march.wav",
                                          "mod/../base/bgm/march.ogg", "mod/../base/bgm/march.wav"}));
    EXPECT_EQ(store.request_sound("sfx/hit"), AssetState::Failed);
    // Failures are listed in the order they happened.
    EXPECT_EQ(store.failed(), (Paths{"sfx/hit", "bgm/march"}));
    const auto logs = log_texts();
    ASSERT_EQ(logs.size(), 2u);
    // The log line wraps the job's own message, which lists every path with its reason.
    EXPECT_TRUE(
        logs[0].starts_with("media: sound `sfx/hit` unavailable (mod/sfx/hit.wav: No such file or "
                            "directory; mod/sfx/hit.ogg: "))
        << logs[0];
    for (const auto& r : h.log.records()) {
        EXPECT_EQ(r.level, platform::LogLevel::Warning);
        EXPECT_EQ(r.target, platform::log_target::kAssets);
    }

    // A failure is final: nothing is read again and nothing more is logged.
    const std::size_t reads = h.files.requested().size();
    EXPECT_EQ(store.request_sound("sfx/hit"), AssetState::Failed);
    frame(store);
    EXPECT_EQ(h.files.requested().size(), reads);
    EXPECT_EQ(h.log.records().size(), 2u);
}

TEST_F(AssetStoreTest, SixJobsRunAtATime) {
    AssetStore store = make(store::DataDirs::create("p", {}));
    // Each read takes three polls, long enough to see how many are open at the same time.
    for (int i = 0; i < 8; ++i)
        h.files.add(fmt::format("p/gfx/bg/{}.png", i), png(1), 3);
    for (int i = 0; i < 8; ++i)
        static_cast<void>(store.texture(fmt::format("bg/{}", i)));
    frame(store);
    // All eight are queued, but the last two have not requested their files yet. The second frame
    // starts no further read, because the six are still running.
    EXPECT_EQ(h.files.requested().size(), 6u);
    frame(store);
    EXPECT_EQ(h.files.requested().size(), 6u);
    frame(store);  // the six reads end; two decode, and the last two jobs move up and start reading
    EXPECT_EQ(h.files.requested().size(), 8u);
    EXPECT_EQ(store.texture("bg/0").state, AssetState::Ready);
    EXPECT_EQ(store.texture("bg/1").state, AssetState::Ready);
    EXPECT_EQ(store.texture("bg/2").state, AssetState::Loading);
    // Six pictures are left and two decode in a frame, so at least three of these four frames are
    // needed.
    for (int i = 0; i < 4; ++i)
        frame(store);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(store.texture(fmt::format("bg/{}", i)).state, AssetState::Ready) << i;

    // Jobs whose reads fail at once are all filed in one frame, however many wait.
    for (int i = 0; i < 20; ++i)
        static_cast<void>(store.texture(fmt::format("bg/missing{}", i)));
    frame(store);
    EXPECT_EQ(store.queued_jobs(), 0u);
    EXPECT_EQ(store.failed().size(), 20u);
    // Taking the failures returns the whole list and empties it, so each one is reported once.
    EXPECT_EQ(store.take_failed().size(), 20u);
    EXPECT_TRUE(store.failed().empty());
}

TEST_F(AssetStoreTest, IconsNeedTheAtlasThenTheIndex) {
    AssetStore store = make(store::DataDirs::create("p", {}));
    h.files.add("p/gfx/ui/icons.png", png(64), 2);
    h.files.add("p/gfx/ui/icons.toml", text("tile_size = 8\n[icons]\ngold = [2, 1]\n"), 2);

    // Asking for an icon is itself a request: it starts loading the atlas and answers with nothing
    // until the icon can be drawn.
    EXPECT_FALSE(store.icon("gold"));
    EXPECT_EQ(store.icon_state("gold"), AssetState::Loading);
    EXPECT_EQ(store.queued_jobs(), 1u);  // the atlas alone
    frame(store);
    frame(store);
    EXPECT_EQ(store.texture("ui/icons").state, AssetState::Ready);
    // The index is not asked for until the atlas is ready, and any icon name sets it off, even one
    // the index turns out not to have.
    EXPECT_EQ(store.icon_state("lord"), AssetState::Loading);  // queues the index
    EXPECT_EQ(store.queued_jobs(), 1u);
    EXPECT_FALSE(store.icon("gold"));
    frame(store);
    frame(store);
    const auto gold = store.icon("gold");
    ASSERT_TRUE(gold);
    // The entry [2, 1] is a column and a row in tiles of 8, so the source starts at x = 16 and y =
    // 8 and is 8 by 8.
    EXPECT_EQ(gold->source, (platform::Rect{16, 8, 8, 8}));
    EXPECT_EQ(gold->atlas, store.texture("ui/icons").texture);
    EXPECT_EQ(store.icon_state("gold"), AssetState::Ready);
    // The index has loaded without this name, so waiting won't help: the icon counts as failed,
    // and nothing new is queued for it.
    EXPECT_EQ(store.icon_state("lord"), AssetState::Failed);
    EXPECT_EQ(store.queued_jobs(), 0u);
}

TEST_F(AssetStoreTest, AFailedIconIndexFailsEveryIcon) {
    AssetStore store = make(store::DataDirs::create("p", {}));
    h.files.add("p/gfx/ui/icons.png", png(8));
    // A negative tile size makes the whole index unusable, although the file reads and the atlas
    // is fine.
    h.files.add("p/gfx/ui/icons.toml", text("tile_size = -16\n[icons]\n"));
    EXPECT_EQ(store.icon_state("gold"), AssetState::Loading);
    frame(store);
    // The first frame loaded the atlas, and this call queues the index. The second frame is the
    // one that can fail it.
    EXPECT_EQ(store.icon_state("gold"), AssetState::Loading);
    frame(store);
    EXPECT_EQ(store.icon_state("gold"), AssetState::Failed);
    EXPECT_FALSE(store.icon("gold"));
    // The index is listed under its file name, as it has no asset key, and a single entry stands
    // for all icons.
    EXPECT_EQ(store.failed(), Paths{"gfx/ui/icons.toml"});
    const auto logs = log_texts();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].starts_with("media: icon index unavailable (gfx/ui/icons.toml: ")) << logs[0];

    // Without an atlas the icons share its state.
    AssetStore bare = make(store::DataDirs::create("q", {}));
    EXPECT_EQ(bare.icon_state("gold"), AssetState::Loading);
    frame(bare);
    EXPECT_EQ(bare.icon_state("gold"), AssetState::Failed);
}

TEST_F(AssetStoreTest, PortraitsFallBackToTheUnknownPortrait) {
    AssetStore store = make(store::DataDirs::create("p", {}));
    h.files.add("p/gfx/portraits/_unknown.png", png(7));
    // Each step of the fallback takes a request and a frame: the portrait itself is asked for
    // first, and the substitute only once that has failed.
    EXPECT_FALSE(store.portrait("nobody"));
    frame(store);
    EXPECT_FALSE(store.portrait("nobody"));  // asks for "_unknown" now
    frame(store);
    const TextureHandle unknown = store.portrait("nobody");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->width(), 7u);
    // The substitute lies under "portraits/" as well, so it is scaled smoothly like any other
    // portrait.
    EXPECT_EQ(unknown->filter(), platform::Filter::Linear);

    AssetStore bare = make(store::DataDirs::create("q", {}));
    EXPECT_FALSE(bare.portrait("nobody"));
    frame(bare);
    EXPECT_FALSE(bare.portrait("nobody"));
    frame(bare);
    EXPECT_FALSE(bare.portrait("nobody"));
    // With the substitute missing too, the answer stays empty, and both keys are listed in the
    // order they failed.
    EXPECT_EQ(bare.failed(), (Paths{"portraits/nobody", "portraits/_unknown"}));
}

TEST_F(AssetStoreTest, APortraitKeepsItsOldVariantUntilTheNewOneLoads) {
    AssetStore store = make(chain_dirs(0));
    h.files.add("mod/gfx/portraits/hero.png", png(2));
    // The public variant differs in width and needs two frames to read, which leaves a frame in
    // which the old picture has to stand in.
    h.files.add("mod/../original/gfx/portraits/hero.png", png(5), 2);
    static_cast<void>(store.portrait("hero"));
    frame(store);
    ASSERT_TRUE(store.portrait("hero"));
    EXPECT_EQ(store.portrait("hero")->width(), 2u);

    // The setting changes the slot that portrait() looks in. The new slot is empty at first, so
    // the picture from the other slot is shown until it fills.
    store.set_public_portraits(true);
    const TextureHandle meanwhile = store.portrait("hero");
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->width(), 2u);
    frame(store);
    frame(store);
    EXPECT_EQ(store.portrait("hero")->width(), 5u);
    // "Other" is relative to the current setting: with public portraits on it is the ordinary
    // picture, 2 wide. Turning the setting off again swaps the two roles without a new load.
    EXPECT_EQ(store.other_variant_texture("portraits/hero")->width(), 2u);
    store.set_public_portraits(false);
    EXPECT_EQ(store.other_variant_texture("portraits/hero")->width(), 5u);
    EXPECT_FALSE(store.other_variant_texture("portraits/nobody"));
}

TEST_F(AssetStoreTest, SoundsAreReleasedAndEvicted) {
    AssetStore store = make(store::DataDirs::create("p", {}));
    test::WavSpec loop;
    // The loop runs from frame 40 to 59, both included, which splits the file into an intro of 40
    // frames and a loop of 20. At 2 bytes a frame the loop part is 44 + 40 bytes long.
    loop.frames = 100;
    loop.loop_type = 0;
    loop.loop_start = 40;
    loop.loop_end = 59;
    h.files.add("p/bgm/theme.wav", test::make_wav(loop));
    h.files.add("p/bgm/slow.ogg", Bytes{}, 5);

    EXPECT_FALSE(store.sound("bgm/theme"));
    frame(store);
    const SoundHandle theme = store.sound("bgm/theme");
    ASSERT_TRUE(theme);
    const auto intro = store.music_intro("bgm/theme");
    ASSERT_TRUE(intro);
    EXPECT_DOUBLE_EQ(intro->seconds, 40.0 / 8000.0);
    EXPECT_EQ(test::FakeAudio::bytes_of(*theme).size(), 44u + 20 * 2);

    // Releasing drops the store's entry together with its intro. A handle given out before keeps
    // its sound alive, so playback does not depend on the store holding it.
    store.release_sound("bgm/theme");
    EXPECT_FALSE(store.music_intro("bgm/theme"));
    EXPECT_EQ(store.request_sound("bgm/theme"), AssetState::Loading);   // loads afresh
    EXPECT_EQ(test::FakeAudio::bytes_of(*theme).size(), 44u + 20 * 2);  // the old handle still holds

    // A loading sound can be neither released nor evicted.
    EXPECT_FALSE(store.evict_sound("bgm/theme"));
    store.release_sound("bgm/theme");
    EXPECT_EQ(store.request_sound("bgm/theme"), AssetState::Loading);
    EXPECT_EQ(store.queued_jobs(), 1u);
    frame(store);
    EXPECT_EQ(store.request_sound("bgm/theme"), AssetState::Ready);

    // A failed sound stays failed when released; eviction lets it load again.
    EXPECT_EQ(store.request_sound("sfx/none"), AssetState::Loading);
    frame(store);
    store.release_sound("sfx/none");
    EXPECT_EQ(store.request_sound("sfx/none"), AssetState::Failed);
    EXPECT_TRUE(store.evict_sound("sfx/none"));
    // The result says whether the key is free to load afresh, not whether something was removed,
    // so a key that was never requested answers true as well.
    EXPECT_TRUE(store.evict_sound("sfx/never-asked"));
    EXPECT_EQ(store.request_sound("sfx/none"), AssetState::Loading);

    // No frame runs after this request, so the song is still loading when the eviction below
    // reaches it.
    EXPECT_EQ(store.request_sound("bgm/slow"), AssetState::Loading);
    // The names come without "bgm/", which the store's keys have. Names that could be evicted
    // leave the list, "other" included although it was never loaded. What is still loading stays
    // in it, so the same list can be passed again later.
    std::vector<std::string> converted{"theme", "slow", "other"};
    evict_converted_music(converted, store);
    EXPECT_EQ(converted, Paths{"slow"});
    EXPECT_FALSE(store.music_intro("bgm/theme"));
    // The evicted song starts a new load on the next request, so a file converted in the meantime
    // is read from disk again.
    EXPECT_EQ(store.request_sound("bgm/theme"), AssetState::Loading);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::assets
