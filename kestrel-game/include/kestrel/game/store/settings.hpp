#pragma once

// The user's preferences, kept as one JSON document under the storage key "settings".

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/read/describe.hpp"

namespace kestrel::game::store {

class Storage;
struct StorageError;

inline constexpr std::string_view kSettingsKey = "settings";

// Each choice's stored text, and the label the settings screen shows for it, in code order.
enum class TextSpeed : std::uint8_t { Slow, Normal, Fast, Instant };
inline constexpr std::array<std::string_view, 4> kTextSpeedTexts{"slow", "normal", "fast", "instant"};
inline constexpr std::array<std::string_view, 4> kTextSpeedLabels{"느림", "보통", "빠름", "즉시"};
constexpr auto describe(read::Tag<TextSpeed>) {
    return read::EnumDesc<TextSpeed, 4>{"TextSpeed", kTextSpeedTexts};
}

enum class BattleSpeed : std::uint8_t { Normal, Fast, VeryFast };
inline constexpr std::array<std::string_view, 3> kBattleSpeedTexts{"normal", "fast", "very_fast"};
inline constexpr std::array<std::string_view, 3> kBattleSpeedLabels{"보통", "빠름", "매우 빠름"};
constexpr auto describe(read::Tag<BattleSpeed>) {
    return read::EnumDesc<BattleSpeed, 3>{"BattleSpeed", kBattleSpeedTexts};
}

enum class PortraitStyle : std::uint8_t { Original, Public };
inline constexpr std::array<std::string_view, 2> kPortraitStyleTexts{"original", "public"};
inline constexpr std::array<std::string_view, 2> kPortraitStyleLabels{"원작", "공개 초상화"};
constexpr auto describe(read::Tag<PortraitStyle>) {
    return read::EnumDesc<PortraitStyle, 2>{"PortraitStyle", kPortraitStyleTexts};
}

enum class ArtStyle : std::uint8_t { Original, Remake };
inline constexpr std::array<std::string_view, 2> kArtStyleTexts{"original", "remake"};
inline constexpr std::array<std::string_view, 2> kArtStyleLabels{"원작", "새 그림"};
constexpr auto describe(read::Tag<ArtStyle>) {
    return read::EnumDesc<ArtStyle, 2>{"ArtStyle", kArtStyleTexts};
}

enum class BattleFx : std::uint8_t { Original, Enhanced };
inline constexpr std::array<std::string_view, 2> kBattleFxTexts{"original", "enhanced"};
inline constexpr std::array<std::string_view, 2> kBattleFxLabels{"원작", "강화"};
constexpr auto describe(read::Tag<BattleFx>) {
    return read::EnumDesc<BattleFx, 2>{"BattleFx", kBattleFxTexts};
}

struct SettingsLoad;

// After `load`: volumes are 0..100, `quick_slot` is 1..4, `original_dir` holds a character that is not
// white space, and `original_mode` is off without a folder. Writers keep the volumes and the slot in
// range themselves; `save` writes what it is given.
struct Settings {
    std::uint8_t master_volume = 80;  // percent
    std::uint8_t bgm_volume = 70;
    std::uint8_t sfx_volume = 80;
    TextSpeed text_speed = TextSpeed::Normal;
    BattleSpeed battle_speed = BattleSpeed::Normal;
    bool fullscreen = false;
    // The folder of the player's copy of the original game, as UTF-8 text like every text of the game.
    std::optional<std::string> original_dir;
    bool original_mode = false;
    PortraitStyle portraits = PortraitStyle::Original;
    ArtStyle art = ArtStyle::Original;
    bool danger_range = false;
    BattleFx battle_fx = BattleFx::Original;
    std::uint8_t quick_slot = 1;  // the slot of F5, F9 and the menus' quick save
    bool auto_end_turn = true;

    // Never fails: a missing record gives the defaults; an unreadable or corrupt one gives the defaults and
    // a warning. Loading never writes: the caller sets a corrupt record aside before anything is saved.
    [[nodiscard]] static SettingsLoad load(const Storage& storage);

    // Writes the record under "settings", one key per line in declaration order.
    [[nodiscard]] std::expected<void, StorageError> save(Storage& storage) const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

struct SettingsLoad {
    Settings settings;
    std::optional<std::string> warning;
    bool corrupt = false;  // the stored record was there but could not be read as settings
};

constexpr auto describe(read::Tag<Settings>) {
    using S = Settings;
    return read::record("Settings", read::lenient,
                        read::field("master_volume", &S::master_volume, read::defaulted),
                        read::field("bgm_volume", &S::bgm_volume, read::defaulted),
                        read::field("sfx_volume", &S::sfx_volume, read::defaulted),
                        read::field("text_speed", &S::text_speed, read::defaulted),
                        read::field("battle_speed", &S::battle_speed, read::defaulted),
                        read::field("fullscreen", &S::fullscreen, read::defaulted),
                        // The array form may end before it, like before any other field.
                        read::field("original_dir", &S::original_dir, read::defaulted),
                        read::field("original_mode", &S::original_mode, read::defaulted),
                        read::field("portraits", &S::portraits, read::defaulted),
                        read::field("art", &S::art, read::defaulted),
                        read::field("danger_range", &S::danger_range, read::defaulted),
                        read::field("battle_fx", &S::battle_fx, read::defaulted),
                        read::field("quick_slot", &S::quick_slot, read::defaulted),
                        read::field("auto_end_turn", &S::auto_end_turn, read::defaulted));
}

}  // namespace kestrel::game::store
