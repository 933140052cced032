/*
 * Checks how settings are loaded from and saved to a storage record, using an in-memory storage in
 * place of files. Loading gives back a settings value and an optional warning: a missing record
 * gives quiet defaults, while a failed read or a bad document gives defaults with a warning.
 * Documents that parse are then normalised, which the tests check by comparing whole Settings
 * values. The last tests pin the exact saved text and show that it loads back unchanged.
 */
#include "kestrel/game/store/settings.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "kestrel/game/store/storage.hpp"

namespace kestrel::game::store {
namespace {
namespace KESTREL_UNITY_ID {

// Records in memory; a set `read_error` makes every read fail with it. Counts writes.
class MemoryStorage final : public Storage {
  public:
    std::map<std::string, std::string, std::less<>> records;
    // Checked before the records, so a set error wins even when the key is present.
    std::optional<StorageError> read_error;
    int writes = 0;

    std::expected<std::optional<std::string>, StorageError> read(std::string_view key) const override {
        if (read_error) return std::unexpected(*read_error);
        const auto it = records.find(key);
        // A missing record is a successful read holding no value, which keeps it apart from a
        // failed read; loading warns only about the latter.
        if (it == records.end()) return std::optional<std::string>{};
        return std::optional<std::string>(it->second);
    }
    std::expected<void, StorageError> write(std::string_view key, std::string_view bytes) override {
        // Counted so that a test can show that loading a corrupt record does not write defaults
        // over it.
        ++writes;
        records.insert_or_assign(std::string(key), std::string(bytes));
        return {};
    }
    std::expected<void, StorageError> remove(std::string_view key) override {
        // Erasing an absent key does nothing, so removing a missing record succeeds.
        records.erase(std::string(key));
        return {};
    }
    std::string describe() const override { return "(memory)"; }
};

SettingsLoad load_text(const std::string& text) {
    MemoryStorage storage;
    storage.records["settings"] = text;
    return Settings::load(storage);
}

// The fixed start of the corrupt warning; what the reader found wrong follows it.
constexpr std::string_view kCorrupt = "settings are corrupt, using defaults: ";

TEST(Settings, MissingOrUnreadableRecord) {
    MemoryStorage storage;
    SettingsLoad loaded = Settings::load(storage);
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_EQ(loaded.warning, std::nullopt);

    // The warning joins the error's key and message with ": ", which is why "settings: " appears
    // in the middle of the expected text.
    storage.read_error = StorageError{"settings", "cannot read /x/settings.json: Permission denied"};
    loaded = Settings::load(storage);
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_EQ(
        loaded.warning,
        "cannot read settings, using defaults: settings: cannot read /x/settings.json: Permission denied");
}

TEST(Settings, NoUserDataDirectoryLoadsDefaultsQuietly) {
    // This storage reads as if no record existed, so loading stays quiet; the lack of a directory
    // shows only when saving.
    UnavailableStorage storage;
    const SettingsLoad loaded = Settings::load(storage);
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_EQ(loaded.warning, std::nullopt);
    EXPECT_EQ(Settings{}.save(storage).error(),
              (StorageError{"settings", "no user data directory (APPDATA / HOME is not set)"}));
}

// Documents that load, and what they load as after normalising.
TEST(Settings, LoadsAndNormalises) {
    struct Case {
        const char* text;
        Settings expected;
    };
    // Builds an expected value from the defaults plus the named changes. As whole values are
    // compared, each case also proves that the fields it does not mention kept their defaults.
    const auto with = [](auto change) {
        Settings s;
        change(s);
        return s;
    };
    // Out-of-range numbers are clamped when the field can still hold them: volume 150 becomes 100,
    // quick slot 0 becomes 1 and 9 becomes 4. Unknown fields are skipped whatever their shape,
    // even when repeated, as with "x" here; a repeated known field is an error, tested further
    // down.
    const Case cases[] = {
        {"{}", Settings{}},
        {"[]", Settings{}},
        {" \t\r\n{ \"master_volume\" : 150 }\n", with([](Settings& s) { s.master_volume = 100; })},
        {R"({"bgm_volume": 255, "sfx_volume": 100})", with([](Settings& s) {
             s.bgm_volume = 100;
             s.sfx_volume = 100;
         })},
        {R"({"quick_slot": 0})", with([](Settings& s) { s.quick_slot = 1; })},
        {R"({"quick_slot": 9})", with([](Settings& s) { s.quick_slot = 4; })},
        {R"({"original_dir": "   ", "original_mode": true})", Settings{}},
        {R"({"original_dir": "\u3000\t", "original_mode": true})", Settings{}},
        {R"({"original_dir": null, "original_mode": true})", Settings{}},
        {R"({"original_mode": true})", Settings{}},
        {R"({"original_dir": " C:\\Games\\x ", "original_mode": true})", with([](Settings& s) {
             // The spaces around the directory are kept. Only a directory that is blank
             // throughout, the wide space U+3000 included, counts as unset, and original_mode
             // stays on only while a directory is set.
             s.original_dir = " C:\\Games\\x ";
             s.original_mode = true;
         })},
        {R"({"extra": {"a": [1, {"b": null}], "fullscreen": 3}, "more": [[]], "fullscreen": true})",
         with([](Settings& s) { s.fullscreen = true; })},
        {R"({"x": 1, "x": 2, "art": "remake"})", with([](Settings& s) { s.art = ArtStyle::Remake; })},
        {R"({"text_speed": "instant", "battle_speed": "very_fast", "portraits": "public", "battle_fx": "enhanced",
            "danger_range": true, "auto_end_turn": false})",
         with([](Settings& s) {
             s.text_speed = TextSpeed::Instant;
             s.battle_speed = BattleSpeed::VeryFast;
             s.portraits = PortraitStyle::Public;
             s.battle_fx = BattleFx::Enhanced;
             s.danger_range = true;
             s.auto_end_turn = false;
         })},
        {"[50, 60]", with([](Settings& s) {
             // An array fills the fields by position, in the order they are saved, and a short one
             // leaves the rest at their defaults. The full form has fourteen items; a fifteenth
             // makes it corrupt.
             s.master_volume = 50;
             s.bgm_volume = 60;
         })},
        {R"([1, 2, 3, "slow", "fast", true, "/games/o", true, "public", "remake", true, "enhanced", 3, false])",
         Settings{1, 2, 3, TextSpeed::Slow, BattleSpeed::Fast, true, "/games/o", true, PortraitStyle::Public,
                  ArtStyle::Remake, true, BattleFx::Enhanced, 3, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsLoad loaded = load_text(c.text);
        EXPECT_EQ(loaded.warning, std::nullopt);
        EXPECT_EQ(loaded.settings, c.expected);
    }
}

// One fault anywhere loses every field of the file, and loading leaves the file as it was.
TEST(Settings, CorruptDocumentGivesDefaults) {
    // Many cases start with a valid bgm_volume of 10, so getting the default 70 back proves that
    // good fields are dropped along with the bad one. Volume 256 is refused here although 255 is
    // clamped above, and 80.0 and 8e1 are refused because they are not written as integers.
    const char* cases[] = {
        "",
        "\xEF\xBB\xBF{}",
        R"({"bgm_volume": 10, "master_volume": 256})",
        R"({"bgm_volume": 10, "master_volume": -1})",
        R"({"bgm_volume": 10, "master_volume": 80.0})",
        R"({"bgm_volume": 10, "master_volume": 8e1})",
        R"({"bgm_volume": 10, "text_speed": "Fast"})",
        R"({"bgm_volume": 10, "battle_speed": "slow"})",
        R"({"bgm_volume": 10, "fullscreen": 1})",
        R"({"bgm_volume": 10, "original_dir": 5})",
        R"({"fullscreen": true, "fullscreen": true})",
        R"({"bgm_volume": 10} x)",
        R"({"bgm_volume": 10,})",
        R"([1, 2, 3, "slow", "fast", true, null, true, "public", "remake", true, "enhanced", 3, false, 0])",
        R"([10, "loud"])",
        "5",
        R"("settings")",
        "null",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Uses its own storage rather than load_text, because the record and the write count are
        // examined after loading.
        MemoryStorage storage;
        storage.records["settings"] = text;
        const SettingsLoad loaded = Settings::load(storage);
        EXPECT_EQ(loaded.settings, Settings{});
        ASSERT_TRUE(loaded.warning.has_value());
        EXPECT_TRUE(loaded.warning->starts_with(kCorrupt)) << *loaded.warning;
        EXPECT_GT(loaded.warning->size(), kCorrupt.size()) << "the reader's description follows";
        EXPECT_EQ(storage.writes, 0);
        EXPECT_EQ(storage.records["settings"], text);
    }
}

TEST(Settings, CorruptWarningSaysWhatWasWrong) {
    EXPECT_EQ(load_text("5").warning,
              "settings are corrupt, using defaults: invalid type: integer `5`, expected "
              "struct Settings");
    const auto duplicate = load_text("{\"fullscreen\": true,\n\"fullscreen\": true}").warning.value();
    EXPECT_NE(duplicate.find("duplicate field `fullscreen`"), std::string::npos) << duplicate;
    EXPECT_NE(duplicate.find("line 2"), std::string::npos) << duplicate;
}

TEST(Settings, SavesTheSixteenLineForm) {
    MemoryStorage storage;
    ASSERT_TRUE(Settings{}.save(storage).has_value());
    // Pins the whole text: field order, two-space indent, an unset directory written as null, and
    // no line break after the closing brace. Fourteen fields and two braces make the sixteen
    // lines.
    EXPECT_EQ(storage.records["settings"],
              "{\n"
              "  \"master_volume\": 80,\n"
              "  \"bgm_volume\": 70,\n"
              "  \"sfx_volume\": 80,\n"
              "  \"text_speed\": \"normal\",\n"
              "  \"battle_speed\": \"normal\",\n"
              "  \"fullscreen\": false,\n"
              "  \"original_dir\": null,\n"
              "  \"original_mode\": false,\n"
              "  \"portraits\": \"original\",\n"
              "  \"art\": \"original\",\n"
              "  \"danger_range\": false,\n"
              "  \"battle_fx\": \"original\",\n"
              "  \"quick_slot\": 1,\n"
              "  \"auto_end_turn\": true\n"
              "}");
}

TEST(Settings, SaveThenLoadGivesTheSameRecord) {
    // Each field differs from its default, so one that was not saved or not read back would show.
    // The values also lie within their ranges (volumes 0 and 100, quick slot 4), so normalising on
    // load leaves them alone.
    Settings s{0,
               100,
               5,
               TextSpeed::Fast,
               BattleSpeed::VeryFast,
               true,
               "C:\\원작 \"게임\"\n\x01/",
               true,
               PortraitStyle::Public,
               ArtStyle::Remake,
               true,
               BattleFx::Enhanced,
               4,
               false};
    MemoryStorage storage;
    ASSERT_TRUE(s.save(storage).has_value());
    EXPECT_NE(storage.records["settings"].find(R"("original_dir": "C:\\원작 \"게임\"\n\u0001/")"),
              std::string::npos)
        << storage.records["settings"];
    const SettingsLoad loaded = Settings::load(storage);
    EXPECT_EQ(loaded.warning, std::nullopt);
    EXPECT_EQ(loaded.settings, s);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::store
