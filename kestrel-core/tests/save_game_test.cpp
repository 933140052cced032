/*
 * Pins down the text of a whole save record and the way it is read back, including what happens to
 * damaged, foreign and newer records. Helpers build a small record and a full one; tests write
 * them with to_json, alter the text or its tree, and pass the result to SaveGame::from_json with
 * the id of the current pack. Reading gives a record or one of three errors: corrupt, newer or
 * made for another pack. The order in which those are decided is tested too, since one text can
 * have several things wrong with it. The version number ties both halves together: content_version
 * derives it from what the record holds, and the reader compares it with the highest supported
 * one, 4.
 */
#include "kestrel/save/save_game.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json_tree.hpp"
#include "kestrel/campaign/describe.hpp"
#include "kestrel/drama/json.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "read_cases.hpp"

namespace kestrel::save {
namespace {
namespace KESTREL_UNITY_ID {

using json::testing::dump_tree;
using json::testing::Tree;
using json::testing::tree_from;

using battle::BattleEvent;
using battle::BattleState;

// The base for most cases here: no battle, scene or replay, and content that needs only version 1.
// The golden text and many edited texts start from it, so a change to it shows up in many
// expectations.
SaveGame minimal() {
    SaveGame g;
    g.version = 1;
    g.pack_id = "base";
    g.pack_version = "1.0.0";
    g.label = "서장";
    g.saved_at = 1700000000;
    g.campaign.node = "n1";
    return g;
}

// A battle that passes the reader's consistency check: the tile list has 2 x 2 = 4 entries, and
// the one unit stands at (1, 0), inside the map. Tests break it on purpose by moving that unit to
// (5, 5).
BattleState small_battle() {
    BattleState b;
    b.battle_id = "b1";
    b.map = {2, 2, {"plain"}, {0, 0, 0, 0}};
    battle::Unit u;
    u.name = "Kim";
    u.class_ = "infantry";
    u.officer = "kim";
    u.pos = {1, 0};
    u.state = variant::UnitState::Active;
    b.units = {u};
    b.fired = {false};
    // The top bit of 64 is set, so the value 9223372036854775808 does not fit a signed 64-bit
    // integer and must be written and read as unsigned.
    b.rng.state = 1ull << 63;
    return b;
}

// A save in the middle of a battle, with a scene over it and a replay, as the game makes them.
SaveGame realistic() {
    SaveGame g = minimal();
    campaign::OfficerState kim;
    kim.id = "kim";
    kim.class_ = "infantry";
    kim.level = 3;
    kim.str = 70;
    kim.equip.weapon = "spear";
    g.campaign.roster.push_back(kim);
    g.campaign.inventory = {{"herb", 2}};
    g.campaign.gold = 350;
    g.campaign.flags = {{"met_lee", 1}};
    g.campaign.deployed = {"kim"};
    g.campaign.difficulty = campaign::Difficulty::Hard;
    g.battle = small_battle();
    // The running battle is at turn 3, while the replay below starts from an untouched
    // small_battle, so swapping the two on the way would break equality.
    g.battle->turn = 3;
    g.scene = SceneResume{};
    g.scene->kind = {SceneKind::Overlay{}};
    g.scene->runner = {"ambush", 2, std::nullopt, false};
    g.scene->stage = {{drama::Step::Background{"camp"}}};
    g.scene->shown = drama::Step{drama::Step::Line{"Kim", "kim", "Ready!"}};
    g.scene->backlog = {{"Kim", "Ready!"}};
    g.scene->fingerprint = "v1:0123456789abcdef";
    g.scene->playing = Playing{Playing::Fade{500}};
    g.pending_scenes = {"after"};
    g.battle_replay = battle::BattleReplay{small_battle(), {}};
    // The replay's battle has a single unit, so 0 is the only unit index an event may name; the
    // reader refuses a record whose events point past the unit list.
    g.battle_replay->events = {{BattleEvent::Moved{0, {{0, 0}, {1, 0}}}},
                               {BattleEvent::Strike{0, 0, 3, 1, false}},
                               {BattleEvent::Drama{"ambush", {{"kim", "plain"}}}}};
    // This must come after the content is filled in, because content_version looks at the fields.
    // Hard difficulty makes the result 4 here, which outweighs the 2 that the scene alone would
    // need.
    g.version = g.content_version();
    return g;
}

TEST(SaveGame, GoldenTexts) {
    // An absent battle and scene are written as null, but an absent replay gets no key at all.
    EXPECT_EQ(minimal().to_json(),
              R"({"battle":null,"campaign":{"battles_won":[],"deployed":[],"difficulty":"normal",)"
              R"("extended_rules":false,"flags":{},"free_edit":false,"gold":0,"inventory":{},"node":"n1",)"
              R"("play_seconds":0,"roster":[]},"label":"서장","pack_id":"base","pack_version":"1.0.0",)"
              R"("pending_scenes":[],"saved_at":1700000000,"scene":null,"version":1})");

    SaveGame four = minimal();
    four.version = 4;
    four.campaign.free_edit = true;
    // The note under "needs" appears although the record has no such field: it follows from
    // version 4. The third piece uses the x delimiter because its Korean text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(
        four.to_json(),
        R"({"battle":null,"campaign":{"battles_won":[],"deployed":[],"difficulty":"normal",)"
        R"("extended_rules":false,"flags":{},"free_edit":true,"gold":0,"inventory":{},"node":"n1",)"
        R"x("play_seconds":0,"roster":[]},"label":"서장","needs":"새 게임 선택 기능(난이도·조정·확장)",)x"
        R"("pack_id":"base","pack_version":"1.0.0","pending_scenes":[],"saved_at":1700000000,)"
        R"("scene":null,"version":4})");

    // Only versions 2 to 4 carry a note, whatever the record holds.
    for (const auto& [version, needs] : std::vector<std::pair<std::uint32_t, std::string_view>>{
             {0, ""}, {1, ""}, {2, "장면 도중 저장"}, {3, "합류 전 무장의 성장"}, {5, ""}}) {
        SCOPED_TRACE(version);
        // Only the version changes while the content stays minimal, which shows that the note
        // depends on the number and not on what the record holds.
        SaveGame g = minimal();
        g.version = version;
        const Tree tree = Tree::parse(g.to_json());
        EXPECT_EQ(tree.contains("needs"), !needs.empty());
        if (!needs.empty()) {
            EXPECT_EQ(tree.at("needs"), needs);
        }
    }
    const std::string text = realistic().to_json();
    // Keys are sorted, so a record with a battle starts with it, and the replay follows directly
    // after the battle's closing brace.
    EXPECT_EQ(text.rfind(R"({"battle":{)", 0), 0u);
    EXPECT_NE(text.find(R"(},"battle_replay":{"before":{)"), std::string::npos);
}

TEST(SaveGame, ContentVersion) {
    struct Case {
        std::string name;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*change)(SaveGame&);
        std::uint32_t version;
    };
    // The version is the highest that any part of the content needs, not a sum or the last match.
    // Growth together with a scene gives 3 rather than 2, and extended rules together with growth
    // give 4 rather than 3. A battle alone stays at 1.
    const std::vector<Case> cases = {
        {"nothing new", [](SaveGame&) {}, 1},
        {"a battle alone", [](SaveGame& g) { g.battle = BattleState{}; }, 1},
        {"queued scenes", [](SaveGame& g) { g.pending_scenes = {"s"}; }, 2},
        {"a paused scene", [](SaveGame& g) { g.scene = SceneResume{}; }, 2},
        {"pending growth",
         [](SaveGame& g) {
             g.scene = SceneResume{};
             g.campaign.pending_growth["lee"] = {1, std::nullopt};
         },
         3},
        {"hard", [](SaveGame& g) { g.campaign.difficulty = campaign::Difficulty::Hard; }, 4},
        {"easy", [](SaveGame& g) { g.campaign.difficulty = campaign::Difficulty::Easy; }, 4},
        {"free edit", [](SaveGame& g) { g.campaign.free_edit = true; }, 4},
        {"extended rules",
         [](SaveGame& g) {
             g.campaign.extended_rules = true;
             g.campaign.pending_growth["lee"] = {1, std::nullopt};
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveGame g = minimal();
        c.change(g);
        EXPECT_EQ(g.content_version(), c.version);
    }
}

TEST(SaveGame, ACapturedRecordCarriesThePackAndTheVersionItsContentNeeds) {
    load::LoadedPack pack;
    pack.manifest.id = "base";
    pack.manifest.version = "1.2.0";
    campaign::CampaignState campaign;
    campaign.node = "n1";

    // capture takes the id and version from the pack's manifest and works out the record version
    // itself. The third member of the braced argument holds the queued scenes, so putting "s"
    // there below raises the version from 1 to 2.
    const SaveGame plain = SaveGame::capture(pack, campaign, {BattleState{}, {}, {}, {}});
    EXPECT_EQ(plain.version, 1u);
    EXPECT_EQ(plain.pack_id, "base");
    EXPECT_EQ(plain.pack_version, "1.2.0");
    EXPECT_TRUE(plain.battle.has_value());
    EXPECT_EQ(SaveGame::capture(pack, campaign, {BattleState{}, {}, {"s"}, {}}).version, 2u);
    // With no battle or scene passed, the campaign's free editing is by itself enough to reach 4.
    campaign.free_edit = true;
    EXPECT_EQ(SaveGame::capture(pack, campaign).version, 4u);
}

TEST(SaveGame, RoundTripsEqual) {
    for (const SaveGame& g : {minimal(), realistic()}) {
        // The record's own pack id is passed as the current one, otherwise the reader would answer
        // with OtherPack.
        auto back = SaveGame::from_json(g.to_json(), g.pack_id);
        ASSERT_TRUE(back) << json::to_text(g);
        EXPECT_EQ(*back, g);
    }
}

// The text of the minimal record with `edit` applied to its tree.
template <class F>
std::string edited(F edit) {
    Tree v = Tree::parse(minimal().to_json());
    edit(v);
    return dump_tree(v);
}

// Flattens the result into one line that the table can compare. A successful read becomes
// "(read)", so a text that should have been refused shows up as a mismatch.
std::string describe_error(const std::expected<SaveGame, SaveError>& r) {
    if (r) return "(read)";
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SaveError::Corrupt>) {
                return "Corrupt: " + e.message;
            } else if constexpr (std::is_same_v<E, SaveError::Newer>) {
                // An absent note becomes "(none)" while an empty one stays empty, which keeps the
                // two cases apart in the table.
                return "Newer " + std::to_string(e.version) + "/" + std::to_string(e.supported) + ": " +
                       e.needs.value_or("(none)");
            } else {
                return "OtherPack: " + e.saved + " / " + e.current;
            }
        },
        r.error().value);
}

TEST(SaveGame, ReadingOrderOfTests) {
    const std::string campaign = json::to_text(minimal().campaign);
    struct Case {
        std::string name;
        std::string text;
        std::string result;
    };
    // The cases fix which error wins. A newer version comes first, even when the campaign is
    // missing or the pack differs. Next the fields must read, and only then is the pack compared:
    // a foreign pack with broken gold is Corrupt, not OtherPack. The newer test looks at the low
    // 32 bits: 4294967303 is 2^32 + 7 and counts as version 7, whereas 4294967297 is 2^32 + 1, so
    // it is not newer and fails as out of range for u32.
    const std::vector<Case> cases = {
        {"newer with a note and no campaign", R"({"version":7,"needs":"더 좋은 기능"})",
         "Newer 7/4: 더 좋은 기능"},
        {"newer with an empty note", R"({"version":5,"needs":""})", "Newer 5/4: "},
        {"newer without a note", R"({"version":7})", "Newer 7/4: (none)"},
        {"newer with a number as note", R"({"version":7,"needs":2})", "Newer 7/4: (none)"},
        {"newer by the low 32 bits", R"({"version":4294967303,"pack_id":"x"})", "Newer 7/4: (none)"},
        {"newer of another pack", edited([](Tree& v) {
             v["version"] = 9;
             v["pack_id"] = "other";
         }),
         "Newer 9/4: (none)"},
        {"version -1", edited([](Tree& v) { v["version"] = -1; }),
         "Corrupt: invalid value: integer `-1`, expected u32"},
        {"version 5.0", R"({"version":5.0})", "Corrupt: invalid type: floating point `5.0`, expected u32"},
        {"version as text", R"({"version":"5"})", R"(Corrupt: invalid type: string "5", expected u32)"},
        {"version above u32 that is not newer", R"({"version":4294967297})",
         "Corrupt: invalid value: integer `4294967297`, expected u32"},
        {"syntax", R"({"version":1,})", "Corrupt: "},
        {"trailing text", minimal().to_json() + " x", "Corrupt: trailing characters at line 1 column "},
        {"no campaign", edited([](Tree& v) { v.erase("campaign"); }), "Corrupt: missing field `campaign`"},
        {"another pack", edited([](Tree& v) { v["pack_id"] = "mod"; }), "OtherPack: mod / base"},
        {"another pack, broken", edited([](Tree& v) {
             v["pack_id"] = "mod";
             v["campaign"]["gold"] = "lots";
         }),
         R"(Corrupt: invalid type: string "lots", expected i64)"},
        {"wrong label and campaign, no pack version", edited([](Tree& v) {
             // Three faults at once, to show that the campaign's error is reported ahead of the
             // wrong label and the missing pack version.
             v["label"] = 1;
             v["campaign"] = 2;
             v.erase("pack_version");
         }),
         "Corrupt: invalid type: integer `2`, expected struct CampaignState"},
        {"a battle that does not hold together", edited([](Tree& v) {
             BattleState b = small_battle();
             // The coordinates are valid numbers, so the fields read without trouble and only the
             // check against the 2x2 map can refuse them.
             b.units[0].pos = {5, 5};
             v["battle"] = tree_from(b);
         }),
         "Corrupt: invalid battle state: unit 0 stands at (5, 5), outside the 2x2 map"},
        {"a replay event naming no unit", edited([](Tree& v) {
             // Index 1 is the first one past a list of one unit. In the array cases that follow,
             // four elements give "invalid length 5": saved_at may be absent, so the first
             // required element found missing is the campaign, at index 5.
             v["battle_replay"] =
                 tree_from(battle::BattleReplay{small_battle(), {{BattleEvent::Retreated{1}}}});
         }),
         "Corrupt: invalid battle replay: event 0 names unit 1 of 1 units"},
        {"array of 3", R"([1,"base","1"])",
         "Corrupt: invalid length 3, expected struct SaveGame with 10 elements"},
        {"array of 4", R"([1,"base","1","l"])",
         "Corrupt: invalid length 5, expected struct SaveGame with 10 elements"},
        {"array of 11", R"([1,"base","1","l",0,)" + campaign + R"(,null,null,[],null,0])",
         "Corrupt: invalid length 11, expected fewer elements in array"},
        {"a number", "4", "Corrupt: invalid type: integer `4`, expected struct SaveGame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = describe_error(SaveGame::from_json(c.text, "base"));
        // Only the beginning is compared, so a case can stop at "Corrupt: " or before a column
        // number and leave the rest of the message open.
        EXPECT_EQ(got.substr(0, c.result.size()), c.result) << c.text;
    }
}

// The player is told what kind of damage a record has; the reader's own message is for the log.
TEST(SaveGame, CorruptRecordsNameTheirDamage) {
    using save_error::Damage;
    struct Case {
        std::string name;
        std::string text;
        Damage damage;
    };
    const std::vector<Case> cases = {
        {"syntax", R"({"version":1,})", Damage::Text},
        {"cut short", minimal().to_json().substr(0, 20), Damage::Text},
        {"trailing text", minimal().to_json() + " x", Damage::Text},
        {"no campaign", edited([](Tree& v) { v.erase("campaign"); }), Damage::Fields},
        {"a number", "4", Damage::Fields},
        {"a battle that does not hold together", edited([](Tree& v) {
             BattleState b = small_battle();
             b.units[0].pos = {5, 5};
             v["battle"] = tree_from(b);
         }),
         Damage::Battle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = SaveGame::from_json(c.text, "base");
        ASSERT_FALSE(read);
        // get_if gives null when the error is of another kind, so the assertion below has to stop
        // the test before the pointer is used.
        const auto* corrupt = std::get_if<SaveError::Corrupt>(&read.error().value);
        ASSERT_NE(corrupt, nullptr);
        EXPECT_EQ(corrupt->damage, c.damage);
        EXPECT_FALSE(corrupt->message.empty());
    }
}

TEST(SaveGame, ReadsOlderAndOddTexts) {
    const std::string campaign = json::to_text(minimal().campaign);
    // These are the records expected after defaults are applied. A missing saved_at becomes 0; a
    // version of 3 is kept as stored, although the content would need only 1.
    SaveGame bare = minimal();
    bare.saved_at = 0;
    SaveGame three = minimal();
    three.version = 3;
    SaveGame repeated = minimal();
    repeated.label = "second";
    struct Case {
        std::string name;
        std::string text;
        SaveGame want;
    };
    // For a repeated key the last value counts: label appears three times, first as the number 1,
    // and that wrong type does no harm because "second" replaces it. The array form may stop after
    // the campaign, its sixth element, and the remaining four fields take their defaults.
    const std::vector<Case> cases = {
        {"no saved_at and pending_scenes", edited([](Tree& v) {
             v.erase("saved_at");
             v.erase("pending_scenes");
             v.erase("battle");
             v.erase("scene");
         }),
         bare},
        {"a note that is not kept", edited([](Tree& v) {
             v["version"] = 3;
             v["needs"] = "합류 전 무장의 성장";
         }),
         three},
        {"null replay and keys of later versions", edited([](Tree& v) {
             v["battle_replay"] = nullptr;
             v["later"] = {{"a", Tree::array()}};
         }),
         minimal()},
        {"a repeated key",
         R"({"label":1,)" + minimal().to_json().substr(1, minimal().to_json().size() - 2) +
             R"(,"label":"second"})",
         repeated},
        {"array of 6", R"([1,"base","1.0.0","서장",1700000000,)" + campaign + "]", minimal()},
        {"array of 10", R"([1,"base","1.0.0","서장",1700000000,)" + campaign + R"(,null,null,[],null])",
         minimal()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = SaveGame::from_json(c.text, "base");
        ASSERT_TRUE(got) << describe_error(got) << "\n" << c.text;
        EXPECT_EQ(*got, c.want);
    }
}

// Damaged saves (cut short, bytes flipped, stretches deleted) give a record or a clear error, never a crash.
TEST(SaveGame, DamagedTextsNeverCrash) {
    const std::string text = realistic().to_json();
    // The fixed seed gives the same sequence of damage on each run with the same standard library,
    // so a failure can be repeated.
    std::mt19937 rng(20240611);
    std::size_t read = 0;
    for (int i = 0; i < 3000; ++i) {
        // Each round damages a new copy; otherwise the damage would pile up and soon no text would
        // read.
        std::string damaged = text;
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
        // The three kinds of damage take turns, 1000 rounds each.
        switch (i % 3) {
            case 0:
                // The position is at most size - 1, so at least one byte is cut off.
                damaged.resize(at);
                break;
            case 1:
                // XOR with a value from 1 to 255 changes at least one bit, so the byte is
                // different afterwards.
                damaged[at] =
                    static_cast<char>(damaged[at] ^ std::uniform_int_distribution<int>(1, 255)(rng));
                break;
            default:
                // A stretch that runs past the end is no error: erase stops at the last byte.
                damaged.erase(at, std::uniform_int_distribution<std::size_t>(1, 40)(rng));
                break;
        }
        auto r = SaveGame::from_json(damaged, "base");
        if (r) {
            ++read;
            // What reads writes again.
            EXPECT_NO_THROW((void)r->to_json());
            continue;
        }
        // The other two errors are valid outcomes as well, for instance when a flip hits the
        // version or the pack id. Only Corrupt carries a message that must not be empty.
        if (const auto* c = std::get_if<SaveError::Corrupt>(&r.error().value)) {
            EXPECT_FALSE(c->message.empty()) << damaged;
        }
    }
    // Some flips land inside texts and still read.
    EXPECT_GT(read, 0u);
}

// Array records carry no keys, so position alone gives an element its meaning. Reordering the
// fields would make existing array texts read wrongly, while the object form, with its sorted
// keys, would not show it.
TEST(SaveGame, FieldOrderOfTheArrayForm) {
    read::testing::expect_orders({
        {"SaveGame",
         read::testing::record_keys<SaveGame>(),
         {"version", "pack_id", "pack_version", "label", "saved_at", "campaign", "battle", "scene",
          "pending_scenes", "battle_replay"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::save
