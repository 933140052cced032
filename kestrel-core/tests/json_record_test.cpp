/*
 * Tests the generic JSON reader and writer on small fixture types, where a `describe` overload
 * found through `read::Tag<T>` gives the names, field order and rules for a type. The helpers
 * `error_of`, `read_ok` and `expect_errors` push text through `from_text` and compare the value or
 * the exact error wording, while `written` renders a value both directly and through a document
 * tree and expects equal text. The cases cover object and array forms, defaults, scalar limits,
 * enumerations, three ways of tagging variants, strict and repeated keys, and sorted compact
 * output. Order inside a `describe` matters: it fixes array positions, which missing field is
 * reported first, and the name lists in errors.
 */
#include "kestrel/json/record.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/battle/state.hpp"
#include "kestrel/variant/flag.hpp"

namespace kestrel::json::fixture {

// Small records shaped like the saved ones: the rules they exercise are the generic reader's.

enum class Weather : std::uint8_t { Clear, Cloudy, Rain };
// Names pair with enumerators by position, so "rain", the third name, reads as `Weather::Rain`.
// Adding or moving an enumerator means changing this list in step. The first argument is the
// type's name, not an accepted value.
constexpr auto describe(read::Tag<Weather>) {
    return read::enumeration<Weather>("Weather", "clear", "cloudy", "rain");
}
enum class Status : std::uint8_t { Confused };
// A single name gives the shortest error wording, "expected `confused`". `DuelSide` with two names
// gives "`Left` or `Right`", and the larger enumerations give "one of ...".
constexpr auto describe(read::Tag<Status>) {
    return read::enumeration<Status>("StatusKind", "confused");
}
enum class DuelSide : std::uint8_t { Left, Right };
constexpr auto describe(read::Tag<DuelSide>) {
    return read::enumeration<DuelSide>("DuelSide", "Left", "Right");
}
enum class Slot : std::uint8_t { Left, Center, Right };
constexpr auto describe(read::Tag<Slot>) {
    return read::enumeration<Slot>("Slot", "Left", "Center", "Right");
}
// The battle state's own enums and outcome, read by the same generic code as the records above.
using battle::DefeatReason;
using battle::Dir;
using battle::Outcome;
namespace outcome = battle::outcome;

// Puts any value under the single key "v", so a scalar, list or variant can be tested as a record
// field. `read_ok` falls back to `T{}`, so the wrapped type has to be default constructible.
template <class T>
struct Box {
    T v{};
    bool operator==(const Box&) const = default;
};
template <class T>
constexpr auto describe(read::Tag<Box<T>>) {
    // No default is given here, so "v" is required. A null or mistyped value is judged by the
    // rules of `T` alone.
    return read::record("Box", read::lenient, read::field("v", &Box<T>::v));
}

struct Rng {
    std::uint64_t state = 0;
    bool operator==(const Rng&) const = default;
};
constexpr auto describe(read::Tag<Rng>) {
    return read::record("Rng", read::lenient, read::field("state", &Rng::state));
}

// An empty slot is still written, as null: with only a weapon set the text holds "accessory":null
// and "armor":null. Compare `Growth`, whose empty field is dropped.
struct Equipment {
    std::optional<std::string> weapon;
    std::optional<std::string> armor;
    std::optional<std::string> accessory;
    bool operator==(const Equipment&) const = default;
};
constexpr auto describe(read::Tag<Equipment>) {
    using read::field;
    // Every slot has a default, so the array form may stop early.
    return read::record("Equipment", read::lenient, field("weapon", &Equipment::weapon, read::defaulted),
                        field("armor", &Equipment::armor, read::defaulted),
                        field("accessory", &Equipment::accessory, read::defaulted));
}

struct Growth {
    std::uint32_t levels = 0;
    // The trailing underscore avoids the C++ keyword; the JSON key given in `describe` is plain
    // "class".
    std::optional<std::string> class_;
    bool operator==(const Growth&) const = default;
};
constexpr auto describe(read::Tag<Growth>) {
    using read::field;
    // The two rules act on different sides: `defaulted` lets a reader do without the value,
    // `omit_when_none` stops the writer from emitting null. `Growth{2, nullopt}` is therefore
    // written as {"levels":2}.
    return read::record("Growth", read::lenient, field("levels", &Growth::levels, read::defaulted),
                        field("class", &Growth::class_, read::defaulted).with(read::omit_when_none));
}

struct Campaign {
    std::string node;
    std::int64_t gold = 0;
    // The map keeps its keys in byte order, the same order the expected texts use for object keys.
    std::map<std::string, std::uint32_t, std::less<>> inventory;
    std::map<std::string, std::int64_t, std::less<>> flags;
    std::map<std::string, Growth, std::less<>> pending_growth;
    bool away = false;
    Weather weather = Weather::Clear;
    map::Pos pos;
    bool operator==(const Campaign&) const = default;
};
// Declaration order is the array form: node, gold, inventory, flags, pending_growth, away,
// weather, pos. The omission rules shorten only written objects; in an array those fields still
// hold their places. `pos` comes last and has no default, so a campaign array can't stop early
// even though three fields before it have defaults.
constexpr auto describe(read::Tag<Campaign>) {
    using read::field;
    // `away` and `pending_growth` vanish from the output at their default values, but `weather`
    // has no omission rule and is written even when it is `Clear`.
    return read::record(
        "Campaign", read::lenient, field("node", &Campaign::node), field("gold", &Campaign::gold),
        field("inventory", &Campaign::inventory), field("flags", &Campaign::flags),
        field("pending_growth", &Campaign::pending_growth, read::defaulted).with(read::omit_when_empty),
        field("away", &Campaign::away, read::defaulted).with(read::omit_when_false),
        field("weather", &Campaign::weather, read::defaulted), field("pos", &Campaign::pos));
}

// Nests the other records, so one text exercises required, defaulted and omitted fields together.
// Errors call it "SaveGame", the name given in `describe`, not the C++ name.
struct Save {
    std::uint32_t version = 0;
    std::string pack_id;
    std::string pack_version;
    std::string label;
    std::uint64_t saved_at = 0;
    Campaign campaign;
    std::optional<Rng> battle;
    std::optional<Equipment> scene;
    std::vector<std::string> pending_scenes;
    std::optional<Rng> battle_replay;
    bool operator==(const Save&) const = default;
};
constexpr auto describe(read::Tag<Save>) {
    using read::field;
    // Ten fields in this order, which the length errors count. `saved_at` may be absent from an
    // object, but in an array `campaign` follows it and is required, so the place of `saved_at`
    // has to be filled to reach it. Inserting a field anywhere but the end shifts the meaning of
    // existing array texts.
    return read::record(
        "SaveGame", read::lenient, field("version", &Save::version), field("pack_id", &Save::pack_id),
        field("pack_version", &Save::pack_version), field("label", &Save::label),
        field("saved_at", &Save::saved_at, read::defaulted), field("campaign", &Save::campaign),
        // The record's own rule: an array form may end before the battle, the scene and the replay.
        field("battle", &Save::battle, read::defaulted), field("scene", &Save::scene, read::defaulted),
        field("pending_scenes", &Save::pending_scenes, read::defaulted),
        field("battle_replay", &Save::battle_replay, read::defaulted).with(read::omit_when_none));
}

// Shows the difference between `read::optional` and `read::defaulted`. `pending_choice` may be
// missing from an object, where it reads as empty, yet the array form still needs an element for
// it.
struct Runner {
    std::string scene;
    std::uint64_t pc = 0;
    std::optional<std::vector<std::string>> pending_choice;
    bool finished = false;
    bool operator==(const Runner&) const = default;
};
constexpr auto describe(read::Tag<Runner>) {
    using read::field;
    return read::record("DramaRunner", read::lenient, field("scene", &Runner::scene),
                        field("pc", &Runner::pc),
                        field("pending_choice", &Runner::pending_choice, read::optional),
                        field("finished", &Runner::finished));
}

// The member initialisers are the defaults a reader falls back on: {"fullscreen":true} gives a
// volume of 80, not 0.
struct Prefs {
    std::uint8_t volume = 80;
    bool fullscreen = false;
    bool operator==(const Prefs&) const = default;
};
constexpr auto describe(read::Tag<Prefs>) {
    using read::field;
    // `strict` turns an unknown key into an error where the lenient records skip it. The field is
    // declared as "full", but `json_name` replaces that for both reading and writing, so "full"
    // itself is refused as unknown.
    return read::record("Settings", read::strict, field("volume", &Prefs::volume, read::defaulted),
                        field("full", &Prefs::fullscreen, read::defaulted).json_name("fullscreen"));
}

// A record far larger than its one field.
struct Huge {
    // The only described field. `bytes` is left out of `describe`, so it adds 4 MiB (1 << 22
    // bytes) to the size of each object without ever appearing in JSON.
    std::uint32_t n = 0;
    std::array<std::uint8_t, std::size_t{1} << 22> bytes{};
    bool operator==(const Huge&) const = default;
};
constexpr auto describe(read::Tag<Huge>) {
    return read::record("Huge", read::lenient, read::field("n", &Huge::n));
}

// A field with a form of its own: a colour written as "#rrggbb".
struct HexColour {
    // Follows the reader's convention: true with `out` set on success, or the result of `cx.fail`
    // with `out` untouched. The error message is built inside a lambda handed to `fail`.
    static bool read_json(Value& v, std::uint32_t& out, ReadContext& cx) {
        const std::string s = v.is_string() ? std::string(v.as_string()) : "";
        // A value that isn't a string fails this same test, and `found(v)` then names what was
        // there: for 65296 the message is "invalid type: integer `65296`, expected a colour". The
        // check runs before `substr(1)`, which relies on there being a first character.
        if (s.size() != 7 || s[0] != '#')
            return cx.fail([&] { return read::invalid_type(found(v), "a colour"); });
        // Drops the '#' and parses the rest in base 16: "#00ff10" leaves "00ff10", which is 65296.
        out = static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16));
        return true;
    }
    static void write_json(std::string& out, const std::uint32_t& rgb) {
        // Room for exactly '#', six digits and the terminating zero, so a colour has to stay
        // within 0xffffff to be written whole.
        char buf[8];
        // The zero padding is needed for reading back: 0x00ff10 must come out as "#00ff10", since
        // `read_json` accepts only seven characters.
        std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb));
        append_quoted(out, buf);
    }
};
struct Paint {
    std::uint32_t rgb = 0;
    bool operator==(const Paint&) const = default;
};
constexpr auto describe(read::Tag<Paint>) {
    // `via` swaps the usual reading and writing of a 32-bit integer for the pair in `HexColour`,
    // for this field only.
    return read::record("Paint", read::lenient, read::field("rgb", &Paint::rgb).via<HexColour>());
}

// Internally tagged.
namespace scene_kind {
struct Node {
    bool operator==(const Node&) const = default;
};
struct Ending {
    std::string title;
    bool operator==(const Ending&) const = default;
};
struct Overlay {
    bool operator==(const Overlay&) const = default;
};
}  // namespace scene_kind
// The tag sits in the same object as the fields of the chosen alternative, as in
// {"kind":"ending","title":"t"}.
struct SceneKind {
    std::variant<scene_kind::Node, scene_kind::Ending, scene_kind::Overlay> value;
    bool operator==(const SceneKind&) const = default;
};
constexpr auto describe(read::Tag<SceneKind>) {
    using read::alternative;
    // Each alternative has two names: the first is the tag value in the text, the second appears
    // in messages such as "SceneKind::Ending". Fields follow the names, so `Node` and `Overlay`
    // have none.
    return read::tagged(
        "SceneKind", "kind", &SceneKind::value, alternative<scene_kind::Node>("node", "Node"),
        alternative<scene_kind::Ending>("ending", "Ending", read::field("title", &scene_kind::Ending::title)),
        alternative<scene_kind::Overlay>("overlay", "Overlay"));
}

namespace playing {
struct Wait {
    std::uint32_t ms = 0;
    bool operator==(const Wait&) const = default;
};
struct Fade {
    std::uint16_t permille = 0;
    bool operator==(const Fade&) const = default;
};
// Not the same type as `fixture::DuelAct` below: this one is an empty alternative of `Playing`
// with the tag "duel_act". `Step` also uses the tag "DuelAct", for `step::Duel`.
struct DuelAct {
    bool operator==(const DuelAct&) const = default;
};
}  // namespace playing
struct Playing {
    std::variant<playing::Wait, playing::Fade, playing::DuelAct> value;
    bool operator==(const Playing&) const = default;
};
constexpr auto describe(read::Tag<Playing>) {
    using read::alternative;
    using read::field;
    // "ms" and "permille" both sort before "type", so texts for this type put the tag after the
    // fields and the reader has to find it wherever it stands.
    return read::tagged(
        "Playing", "type", &Playing::value,
        alternative<playing::Wait>("wait", "Wait", field("ms", &playing::Wait::ms)),
        alternative<playing::Fade>("fade", "Fade", field("permille", &playing::Fade::permille)),
        alternative<playing::DuelAct>("duel_act", "DuelAct"));
}

namespace duel_act {
struct Charge {
    bool operator==(const Charge&) const = default;
};
struct Strike {
    std::uint8_t frame = 0;
    bool operator==(const Strike&) const = default;
};
struct Fall {
    bool operator==(const Fall&) const = default;
};
}  // namespace duel_act
// The tag is the key around the payload here: `Strike` with frame 6 is {"Strike":6}, while
// `Charge` and `Fall`, which carry nothing, are bare strings.
struct DuelAct {
    std::variant<duel_act::Charge, duel_act::Strike, duel_act::Fall> value;
    bool operator==(const DuelAct&) const = default;
};
constexpr auto describe(read::Tag<DuelAct>) {
    // A newtype variant is described by its single member, so the payload is that member's bare
    // value, 6, rather than an object with a "frame" key. Its range is the member's too: 256 fails
    // as a u8.
    return externally_tagged("DuelAct", &DuelAct::value, unit_variant<duel_act::Charge>("Charge"),
                             newtype_variant("Strike", &duel_act::Strike::frame),
                             unit_variant<duel_act::Fall>("Fall"));
}

namespace step {
// The payload is optional, so {"Background":null} is valid and means no name. `Sound` holds a
// plain string and refuses null.
struct Background {
    std::optional<std::string> name;
    bool operator==(const Background&) const = default;
};
struct Sound {
    std::string name;
    bool operator==(const Sound&) const = default;
};
struct Hide {
    std::optional<Slot> slot;
    bool operator==(const Hide&) const = default;
};
struct FadeOut {
    bool operator==(const FadeOut&) const = default;
};
struct Line {
    std::string speaker;
    std::optional<std::string> portrait;
    std::string text;
    bool operator==(const Line&) const = default;
};
struct Choice {
    std::vector<std::string> options;
    bool operator==(const Choice&) const = default;
};
// Reached through the tag "DuelAct". It nests one externally tagged value in another:
// {"DuelAct":{"act":{"Strike":8},"side":"Right"}}.
struct Duel {
    DuelSide side = DuelSide::Left;
    DuelAct act;
    bool operator==(const Duel&) const = default;
};
struct End {
    bool operator==(const End&) const = default;
};
}  // namespace step
struct Step {
    std::variant<step::Background, step::Sound, step::Hide, step::FadeOut, step::Line, step::Choice,
                 step::Duel, step::End>
        value;
    bool operator==(const Step&) const = default;
};
constexpr auto describe(read::Tag<Step>) {
    using read::field;
    // Covers unit, newtype and struct variants in one type. The order here is visible outside:
    // `variant_index<Step>("Hide")` is 2, and an unknown name is answered with the names in this
    // sequence.
    return externally_tagged(
        "Step", &Step::value, newtype_variant("Background", &step::Background::name),
        newtype_variant("Sound", &step::Sound::name), newtype_variant("Hide", &step::Hide::slot),
        unit_variant<step::FadeOut>("FadeOut"),
        struct_variant<step::Line>("Line", field("speaker", &step::Line::speaker),
                                   field("portrait", &step::Line::portrait, read::optional),
                                   field("text", &step::Line::text)),
        newtype_variant("Choice", &step::Choice::options),
        struct_variant<step::Duel>("DuelAct", field("side", &step::Duel::side),
                                   field("act", &step::Duel::act)),
        unit_variant<step::End>("End"));
}

}  // namespace kestrel::json::fixture

namespace kestrel::json {
namespace {
namespace KESTREL_UNITY_ID {

using namespace fixture;

// The text of a value from the direct writer, checked against the text of its tree.
template <class T>
std::string written(const T& x) {
    // A mismatch between the two writers is recorded without stopping the test, and the direct
    // text is returned either way, so the caller's own comparison still runs.
    std::string direct = to_text(x);
    EXPECT_EQ(direct, write_compact(to_document(x)));
    return direct;
}

// Success is reported as the marker "(read)" instead of a value, which lets one table mix accepted
// and refused inputs.
template <class T>
std::string error_of(std::string_view text) {
    auto r = from_text<T>(text);
    if (r) return "(read)";
    return r.error().text();
}

// On failure it records the input and the error, then returns `T{}` so the test carries on. A
// later comparison can then fail as well; the first message holds the cause.
template <class T>
T read_ok(std::string_view text) {
    auto r = from_text<T>(text);
    // `error()` is asked for only when there is no value, hence the conditional inside the
    // message.
    EXPECT_TRUE(r) << text << "\n" << (r ? std::string() : r.error().text());
    return r ? std::move(*r) : T{};
}

// `text` is an owning string because several inputs are joined at run time from `save_object` and
// `campaign_text`.
struct Case {
    std::string text;
    std::string error;
};

// An expected error of "(read)" means the text must be accepted. The input is added to the failure
// message, since the rows share one source position.
template <class T>
void expect_errors(std::initializer_list<Case> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(error_of<T>(c.text), c.error) << c.text;
}

// Leaves out `pending_growth`, `away` and `weather`, the three fields with defaults, so reading it
// also tests those. Its length matters as well: the column number in
// `ARecordCanRefuseItsOwnRepeatedFields` counts across it.
constexpr std::string_view campaign_text =
    R"({"node":"n","gold":-5,"inventory":{"a":2},"flags":{},"pos":[3,-2]})";

// `extra` goes in after the campaign and before the closing brace, so it has to start with a comma
// when not empty. It may add fields or repeat earlier ones.
std::string save_object(std::string_view extra = "") {
    return std::string(R"({"version":1,"pack_id":"p","pack_version":"1.0","label":"l","campaign":)") +
           std::string(campaign_text) + std::string(extra) + "}";
}

TEST(JsonRecord, ObjectAndArrayFormsReadAlike) {
    const Save from_object = read_ok<Save>(save_object());
    EXPECT_EQ(from_object.campaign.gold, -5);
    EXPECT_EQ(from_object.campaign.pos, (map::Pos{3, -2}));
    EXPECT_EQ(from_object.campaign.inventory.at("a"), 2u);

    // Same content with the keys in another order, plus an unknown "extra" holding nested values,
    // which a lenient record must skip as a whole.
    const std::string shuffled =
        std::string(R"({"campaign":)") + std::string(campaign_text) +
        R"(,"label":"l","pack_version":"1.0","version":1,"pack_id":"p","extra":{"deep":[null,{"x":1}]}})";
    EXPECT_EQ(read_ok<Save>(shuffled), from_object);
    // Both levels use the array form. The places of `saved_at`, `pending_growth`, `away` and
    // `weather` are filled with their default values to match the object, and the outer array
    // stops after six of ten elements because the remaining fields have defaults.
    const std::string array =
        std::string(R"([1,"p","1.0","l",0,["n",-5,{"a":2},{},{},false,"clear",[3,-2]]])");
    EXPECT_EQ(read_ok<Save>(array), from_object);

    // A key that differs in case is skipped like any unknown key; the field then counts as absent.
    EXPECT_EQ(error_of<Save>(R"({"Version":1,"pack_id":"p","pack_version":"1.0","label":"l","campaign":)" +
                             std::string(campaign_text) + "}"),
              "missing field `version`");
}

TEST(JsonRecord, RecordErrorsFollowKeyAndDeclarationOrder) {
    // In the object form the values present are checked first, in key order, and only then is the
    // first absent required field reported in declaration order. {"version":1} therefore names
    // `pack_id`, and a text that stops at `label` names `campaign`, passing over the defaulted
    // `saved_at`.
    expect_errors<Save>({
        // The second of a repeated key is read; the first is never examined.
        {save_object(R"(,"label":{"bad":1},"label":"l2")"), "(read)"},
        {R"({"version":1})", "missing field `pack_id`"},
        {R"({"version":1,"pack_id":"p","pack_version":"v","label":"l"})", "missing field `campaign`"},
        // Wrong values under `label` and `campaign`: `campaign` sorts first; a missing key comes after.
        {R"({"label":5,"campaign":5,"version":1})", "invalid type: integer `5`, expected struct Campaign"},
        {R"([1,"p","v"])", "invalid length 3, expected struct SaveGame with 10 elements"},
        // `saved_at` has a default, so a four-element array fails at `campaign`, number 5.
        {R"([1,"p","v","l"])", "invalid length 5, expected struct SaveGame with 10 elements"},
        {R"([1,"p","v","l",0,)" + std::string(campaign_text) + R"(,null,null,[],null,0])",
         "invalid length 11, expected fewer elements in array"},
        {"5", "invalid type: integer `5`, expected struct SaveGame"},
        {R"("save")", R"(invalid type: string "save", expected struct SaveGame)"},
        {save_object(R"(,"battle":{"state":1.5})"), "invalid type: floating point `1.5`, expected u64"},
        {save_object() + "\n x", "trailing characters at line 2 column 2"},
    });
    // Every field of a record that has a default in the array form may be left out.
    EXPECT_EQ(read_ok<Equipment>("[]"), Equipment{});
    EXPECT_EQ(read_ok<Growth>("[]"), Growth{});
    // Elements fill fields in declaration order: 2 goes to `levels` and "c" to `class_`. The empty
    // array above works because both have defaults.
    EXPECT_EQ(read_ok<Growth>(R"([2,"c"])"), (Growth{2, "c"}));
}

TEST(JsonRecord, OptionalFieldsAndTheArrayFormThatNeedsThem) {
    // An explicit null for `battle` gives the same result as leaving the key out. In `scene`, a
    // null weapon and an absent accessory likewise both end up empty.
    const Save s = read_ok<Save>(save_object(R"(,"battle":null,"scene":{"weapon":null,"armor":"a"})"));
    EXPECT_FALSE(s.battle);
    EXPECT_EQ(s.scene, (Equipment{std::nullopt, "a", std::nullopt}));

    EXPECT_EQ(read_ok<Runner>(R"({"scene":"s","pc":3,"finished":false})"),
              (Runner{"s", 3, std::nullopt, false}));
    EXPECT_EQ(read_ok<Runner>(R"(["s",3,null,false])"), (Runner{"s", 3, std::nullopt, false}));
    // The length reported is the number of elements before the field that found none: ["s",3]
    // stops at `pending_choice` with 2, and ["s",3,null] stops at `finished` with 3.
    expect_errors<Runner>({
        {R"(["s",3,null])", "invalid length 3, expected struct DramaRunner with 4 elements"},
        {R"(["s",3])", "invalid length 2, expected struct DramaRunner with 4 elements"},
        {R"({"scene":"s","finished":true})", "missing field `pc`"},
    });
}

TEST(JsonRecord, ScalarsAreNeverCoerced) {
    // "invalid value" means an integer outside the range, "invalid type" means another kind of
    // value. 4294967295 is the largest u32 and one more is a value error. A fraction or exponent
    // makes a number floating point even when it is whole, so 3.0 and 1e2 are type errors, and -0
    // is held as floating -0.0.
    expect_errors<Box<std::uint32_t>>({
        {R"({"v":4294967295})", "(read)"},
        {R"({"v":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"v":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"v":3.0})", "invalid type: floating point `3.0`, expected u32"},
        {R"({"v":1e2})", "invalid type: floating point `100.0`, expected u32"},
        {R"({"v":-0})", "invalid type: floating point `-0.0`, expected u32"},
        {R"({"v":"3"})", R"(invalid type: string "3", expected u32)"},
    });
    // 18446744073709551615 is 2^64 - 1. One more no longer fits a 64-bit integer, so it is held as
    // floating point and gives a type error in rounded form, unlike 2^32 for a u32.
    expect_errors<Box<std::uint64_t>>({
        {R"({"v":18446744073709551615})", "(read)"},
        {R"({"v":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
    });
    // 9223372036854775808 is 2^63, too large for an i64 but still a valid unsigned 64-bit integer,
    // so this is a value error and the digits are kept exactly.
    expect_errors<Box<std::int64_t>>({
        {R"({"v":-9223372036854775808})", "(read)"},
        {R"({"v":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
    });
    expect_errors<Box<std::uint8_t>>({{R"({"v":256})", "invalid value: integer `256`, expected u8"}});
    expect_errors<Box<std::int32_t>>(
        {{R"({"v":-2147483649})", "invalid value: integer `-2147483649`, expected i32"}});
    expect_errors<Box<bool>>({
        {R"({"v":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"v":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"v":"true"})", R"(invalid type: string "true", expected a boolean)"},
        {R"({"v":null})", "invalid type: null, expected a boolean"},
    });
    // Null is not taken as an empty string. In the last row the backslash and n are a JSON escape,
    // because the C++ literal is raw.
    expect_errors<Box<std::string>>({
        {R"({"v":5})", "invalid type: integer `5`, expected a string"},
        {R"({"v":null})", "invalid type: null, expected a string"},
        {R"({"v":"a\nb"})", "(read)"},
    });
    expect_errors<Box<std::vector<std::string>>>({{R"({"v":{}})", "invalid type: map, expected a sequence"}});
    expect_errors<Box<std::map<std::string, std::int64_t>>>(
        {{R"({"v":[]})", "invalid type: sequence, expected a map"},
         {R"({"v":{"a":1,"b":true}})", "invalid type: boolean `true`, expected i64"}});
    // A position is exactly two integers in an array. Unlike a record it has no object form, so
    // {"x":1,"y":2} is refused.
    expect_errors<Box<map::Pos>>({
        {R"({"v":{"x":1,"y":2}})", "invalid type: map, expected an array of length 2"},
        {R"({"v":[1]})", "invalid length 1, expected an array of length 2"},
        {R"({"v":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
        {R"({"v":[1,"a"]})", R"(invalid type: string "a", expected i32)"},
    });
    using Pair = std::pair<std::optional<std::string>, std::string>;
    // A pair is also a fixed-length array, with its own wording when it is too short. Null is
    // allowed only for the first member, since that one is optional.
    expect_errors<Box<Pair>>({
        {R"({"v":["a"]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"v":["a","b","c"]})", "invalid length 3, expected fewer elements in array"},
        {R"({"v":"a"})", R"(invalid type: string "a", expected a tuple of size 2)"},
    });
    EXPECT_EQ(read_ok<Box<Pair>>(R"({"v":[null,"line"]})").v, (Pair{std::nullopt, "line"}));
}

TEST(JsonRecord, AListReservesNoMoreThanItsElementsProve) {
    // 20000 zeros declare 80 GB of records: room is made as the elements read, and the first one fails.
    std::string text = R"({"v":[)";
    // With the closing "0" appended below, the list has 20001 elements. At over 4 MiB for each
    // `Huge`, reserving from the element count would ask for more than 80 GB before the first zero
    // is refused.
    for (int i = 0; i < 20000; ++i)
        text += "0,";
    text += "0]}";
    EXPECT_EQ(error_of<Box<std::vector<Huge>>>(text), "invalid type: integer `0`, expected struct Huge");
}

TEST(JsonRecord, EnumerationsByNameOrSingleKeyObject) {
    EXPECT_EQ(read_ok<Box<Weather>>(R"({"v":"rain"})").v, Weather::Rain);
    // The object form with a null payload is accepted for a plain name too, matching how variants
    // carrying data are spelled.
    EXPECT_EQ(read_ok<Box<Weather>>(R"({"v":{"rain":null}})").v, Weather::Rain);
    // An object must have exactly one key and its payload must be null. Names are compared with
    // case in both forms, so "Rain" fails as a string and as a key.
    expect_errors<Box<Weather>>({
        {R"({"v":{"rain":0}})", "invalid type: integer `0`, expected unit"},
        {R"({"v":{}})", "invalid value: map, expected map with a single key"},
        {R"({"v":{"rain":null,"clear":null}})", "invalid value: map, expected map with a single key"},
        {R"({"v":["rain"]})", "invalid type: sequence, expected string or map"},
        {R"({"v":2})", "invalid type: integer `2`, expected string or map"},
        {R"({"v":"Rain"})", "unknown variant `Rain`, expected one of `clear`, `cloudy`, `rain`"},
        {R"({"v":{"Rain":null}})", "unknown variant `Rain`, expected one of `clear`, `cloudy`, `rain`"},
    });
    // These four checks run through the wordings for one, two, three and four names. `Slot` and
    // `Dir` also show that "left" and "Left" aren't interchangeable: each type accepts one
    // spelling.
    expect_errors<Box<Status>>({{R"({"v":"Confused"})", "unknown variant `Confused`, expected `confused`"}});
    expect_errors<Box<DuelSide>>({{R"({"v":"left"})", "unknown variant `left`, expected `Left` or `Right`"}});
    expect_errors<Box<Slot>>(
        {{R"({"v":"left"})", "unknown variant `left`, expected one of `Left`, `Center`, `Right`"}});
    expect_errors<Box<Dir>>(
        {{R"({"v":"Left"})", "unknown variant `Left`, expected one of `up`, `down`, `left`, `right`"}});
}

TEST(JsonRecord, ExternallyTaggedVariants) {
    EXPECT_EQ(read_ok<Box<Outcome>>(R"({"v":"victory"})").v, Outcome{outcome::Victory{}});
    EXPECT_EQ(read_ok<Box<Outcome>>(R"({"v":{"victory":null}})").v, Outcome{outcome::Victory{}});
    EXPECT_EQ(read_ok<Box<Outcome>>(R"({"v":{"defeat":"turn_limit"}})").v,
              Outcome{outcome::Defeat{DefeatReason::TurnLimit}});
    // The optional wrapper gives null its meaning of no outcome. A bare `Outcome` refuses null, as
    // the table below shows.
    EXPECT_FALSE(read_ok<Box<std::optional<Outcome>>>(R"({"v":null})").v);
    // "defeat" needs a reason, so the bare string is refused as a unit variant, while
    // {"victory":1} is refused for carrying a payload. The payload of "defeat" is itself an
    // enumeration, so its errors list the reasons, not the outcomes.
    expect_errors<Box<Outcome>>({
        {R"({"v":"defeat"})", "invalid type: unit variant, expected newtype variant"},
        {R"({"v":{"victory":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"v":{"defeat":"draw"}})",
         "unknown variant `draw`, expected one of `lord_retreated`, `army_retreated`, `turn_limit`, "
         "`condition`, "
         "`event`"},
        {R"({"v":{"draw":null}})", "unknown variant `draw`, expected `victory` or `defeat`"},
        {R"({"v":{"victory":null,"defeat":"event"}})", "invalid value: map, expected map with a single key"},
        {R"({"v":null})", "invalid type: null, expected string or map"},
        {R"({"v":true})", "invalid type: boolean `true`, expected string or map"},
    });
    expect_errors<Box<DuelAct>>({
        {R"({"v":"Strike"})", "invalid type: unit variant, expected newtype variant"},
        {R"({"v":{"Strike":3}})", "(read)"},
        {R"({"v":{"Strike":256}})", "invalid value: integer `256`, expected u8"},
        {R"({"v":{"Charge":null}})", "(read)"},
    });
    // "Line" has to be an object: the array form that records accept is refused for a struct
    // variant here. When only "speaker" is given the error names `text`, since `portrait` is
    // optional. In the DuelAct row "act" reads first and well, and "side" then fails.
    expect_errors<Box<Step>>({
        {R"({"v":"End"})", "(read)"},
        {R"({"v":{"End":null}})", "(read)"},
        {R"({"v":{"End":0}})", "invalid type: integer `0`, expected unit"},
        {R"({"v":"Sound"})", "invalid type: unit variant, expected newtype variant"},
        {R"({"v":{"Sound":null}})", "invalid type: null, expected a string"},
        {R"({"v":"Line"})", "invalid type: unit variant, expected struct variant"},
        {R"({"v":{"Line":["a",null,"b"]}})", "invalid type: sequence, expected struct variant"},
        {R"({"v":{"Line":{"speaker":"a"}}})", "missing field `text`"},
        {R"({"v":{"DuelAct":{"act":{"Strike":8},"side":"Up"}}})",
         "unknown variant `Up`, expected `Left` or `Right`"},
        {R"({"v":"Narration"})",
         "unknown variant `Narration`, expected one of `Background`, `Sound`, `Hide`, `FadeOut`, `Line`, "
         "`Choice`, "
         "`DuelAct`, `End`"},
    });
    // `Background` is the first alternative and has no name here, so the expected value equals a
    // default `Step`. A failed read would also return that value, and only the check inside
    // `read_ok` would show it.
    EXPECT_EQ(read_ok<Box<Step>>(R"({"v":{"Background":null}})").v, Step{step::Background{}});
    EXPECT_EQ(read_ok<Box<Step>>(R"({"v":{"Hide":null}})").v, Step{step::Hide{}});
    EXPECT_EQ(read_ok<Box<Step>>(R"({"v":{"Hide":"Center"}})").v, Step{step::Hide{Slot::Center}});
    // Unknown keys are skipped inside a struct variant as well, and the absent `portrait` reads as
    // empty.
    EXPECT_EQ(read_ok<Box<Step>>(R"({"v":{"Line":{"speaker":"a","text":"b","skip":true}}})").v,
              Step{(step::Line{"a", std::nullopt, "b"})});
    EXPECT_EQ(read_ok<Box<Step>>(R"({"v":{"Choice":[]}})").v, Step{step::Choice{}});
}

TEST(JsonRecord, InternallyTaggedVariants) {
    EXPECT_EQ(read_ok<SceneKind>(R"({"kind":"ending","title":"t"})"), SceneKind{scene_kind::Ending{"t"}});
    // "title" belongs to `Ending` only; under the "node" tag it counts as an unknown key and is
    // skipped.
    EXPECT_EQ(read_ok<SceneKind>(R"({"kind":"node","title":"x"})"), SceneKind{scene_kind::Node{}});
    EXPECT_EQ(read_ok<SceneKind>(R"(["ending","t"])"), SceneKind{scene_kind::Ending{"t"}});
    // In the array form the first element is the tag and isn't counted in the lengths: ["ending"]
    // has length 0 and ["ending","t","x"] has length 2. Extra elements are refused here, though an
    // extra key in an object is skipped.
    expect_errors<SceneKind>({
        {R"({"kind":"ending"})", "missing field `title`"},
        {R"({"kind":"battle"})", "unknown variant `battle`, expected one of `node`, `ending`, `overlay`"},
        {R"({"title":"x"})", "missing field `kind`"},
        {R"({"kind":3,"title":"x"})", "invalid type: integer `3`, expected variant identifier"},
        {R"({"kind":"ending","title":5})", "invalid type: integer `5`, expected a string"},
        {R"("node")", R"(invalid type: string "node", expected internally tagged enum SceneKind)"},
        {"[]", "missing field `kind`"},
        {R"(["ending"])", "invalid length 0, expected struct variant SceneKind::Ending with 1 element"},
        {R"(["ending","t","x"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["node","x"])", "invalid length 1, expected 0 elements in sequence"},
    });
    // The tag comes last in both texts, so a field's type is settled only once the tag is known.
    // 1500 is accepted because the sole limit on `permille` here is the range of a u16.
    EXPECT_EQ(read_ok<Playing>(R"({"permille":1500,"type":"fade"})"), Playing{playing::Fade{1500}});
    EXPECT_EQ(read_ok<Playing>(R"({"ms":0,"type":"wait"})"), Playing{playing::Wait{0}});
    expect_errors<Playing>({
        {R"({"type":"wait"})", "missing field `ms`"},
        {R"({"ms":4294967296,"type":"wait"})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"permille":-1,"type":"fade"})", "invalid value: integer `-1`, expected u16"},
    });
}

TEST(JsonRecord, RecognisesVariantNamesExactly) {
    // Looks up a name alone, with no payload, and gives its zero-based place in the description.
    // This works alike for enumerations and both tagging styles, and an unknown name gives the
    // same error text as a full read.
    EXPECT_EQ(variant_index<Step>("Hide"), 2u);
    EXPECT_EQ(variant_index<Slot>("Right"), 2u);
    EXPECT_EQ(variant_index<Playing>("duel_act"), 2u);
    EXPECT_EQ(variant_index<Status>("Confused").error().text(),
              "unknown variant `Confused`, expected `confused`");
    EXPECT_EQ(variant_index<Slot>("left").error().text(),
              "unknown variant `left`, expected one of `Left`, `Center`, `Right`");
}

TEST(JsonRecord, AFieldCanCarryItsOwnForm) {
    EXPECT_EQ(read_ok<Paint>(R"({"rgb":"#00ff10"})"), Paint{0x00ff10});
    // 65296 is the number 0x00ff10 from the line above, yet a field with its own form doesn't fall
    // back to plain integers.
    EXPECT_EQ(error_of<Paint>(R"({"rgb":65296})"), "invalid type: integer `65296`, expected a colour");
    EXPECT_EQ(written(Paint{0x00ff10}), R"({"rgb":"#00ff10"})");
}

TEST(JsonRecord, StrictRecordsRefuseUnknownKeys) {
    EXPECT_EQ(read_ok<Prefs>(R"({"fullscreen":true})"), (Prefs{80, true}));
    EXPECT_EQ(error_of<Prefs>(R"({"full":true})"), "unknown field `full`, expected `volume` or `fullscreen`");
}

TEST(JsonRecord, ARecordCanRefuseItsOwnRepeatedFields) {
    // `reject` is narrowed by `unique_keys` to the JSON keys of `Save` itself. Repeats of unknown
    // keys, or of keys inside nested records, still pass, as the last two checks show.
    const ParseOptions unique{.duplicate_keys = DuplicateKeys::reject, .unique_keys = json_keys_of<Save>};
    const auto read = [&](std::string_view text) {
        auto r = from_text<Save>(text, unique);
        return r ? std::string("(read)") : r.error().text();
    };
    // The text before `extra` is 137 characters long, 71 up to the campaign and 66 for it, and the
    // comma is character 138. Column 139 is the opening quote of the second "label". Any edit to
    // `save_object` or `campaign_text` moves this number.
    EXPECT_EQ(read(save_object(R"(,"label":"again")")), "duplicate field `label` at line 1 column 139");
    EXPECT_EQ(read(save_object(R"(,"other":1,"other":2)")), "(read)");
    EXPECT_EQ(read(save_object(R"(,"battle":{"state":1,"state":2})")), "(read)");
}

TEST(JsonRecord, WritesSortedCompactTextThatReadsBack) {
    Save s;
    s.version = 4;
    s.pack_id = "p";
    s.pack_version = "1.0";
    // A three-byte UTF-8 character followed by quotes: the output keeps the bytes as they are and
    // escapes only the quotes.
    s.label = "\xea\xb0\x80 \"1\"";
    s.saved_at = UINT64_MAX;
    s.campaign.node = "n";
    // Together with `saved_at` at the unsigned maximum, this covers both ends of the 64-bit range,
    // which would lose digits if numbers passed through floating point.
    s.campaign.gold = INT64_MIN;
    // Byte order puts "B" (0x42) before "b" (0x62) before the character starting with 0xea,
    // whatever order is given here.
    s.campaign.flags = {{"\xea\xb0\x80", 1}, {"b", -1}, {"B", 0}};
    s.campaign.pos = {3, -2};
    s.campaign.weather = Weather::Cloudy;
    s.scene = Equipment{"w", std::nullopt, std::nullopt};
    s.pending_scenes = {"a/b"};
    // Keys come out sorted, not in declaration order, and without spaces. The empty `battle` is
    // written as null, while `away`, `pending_growth` and `battle_replay` are absent because their
    // fields have omission rules.
    const std::string text = written(s);
    EXPECT_EQ(
        text,
        R"({"battle":null,"campaign":{"flags":{"B":0,"b":-1,")"
        "\xea\xb0\x80"
        R"(":1},"gold":-9223372036854775808,"inventory":{},"node":"n","pos":[3,-2],"weather":"cloudy"},)"
        R"("label":")"
        "\xea\xb0\x80"
        R"( \"1\"","pack_id":"p","pack_version":"1.0","pending_scenes":["a/b"],"saved_at":18446744073709551615,)"
        R"("scene":{"accessory":null,"armor":null,"weapon":"w"},"version":4})");
    EXPECT_EQ(read_ok<Save>(text), s);

    // The keys left out when false, empty or absent come back when set.
    s.campaign.away = true;
    s.campaign.pending_growth["o"] = Growth{2, std::nullopt};
    s.battle_replay = Rng{7};
    // The tree is checked key by key because the omission rules have to hold in it as well as in
    // the direct text. `written` then confirms that both agree.
    const Document tree = to_document(s);
    EXPECT_TRUE(tree.root()["campaign"]["away"].as_bool());
    EXPECT_EQ(write_compact(tree.root()["campaign"]["pending_growth"]), R"({"o":{"levels":2}})");
    EXPECT_EQ(write_compact(tree.root()["battle_replay"]), R"({"state":7})");
    EXPECT_EQ(read_ok<Save>(written(s)), s);

    // A number of 0 or more is held as unsigned whatever the field's type.
    EXPECT_TRUE(to_document(std::int32_t{5}).root().is_number_unsigned());
    // The integer test alone isn't enough to tell a negative number from an unsigned one, so both
    // properties are checked.
    EXPECT_TRUE(to_document(std::int32_t{-5}).root().is_number_integer() &&
                !to_document(std::int32_t{-5}).root().is_number_unsigned());
    EXPECT_EQ(written(Prefs{7, true}), R"({"fullscreen":true,"volume":7})");
    // A lone 0xff byte is not valid UTF-8. The writer reports this by throwing, unlike
    // `from_text`, which returns its error.
    EXPECT_THROW(to_text(Box<std::string>{"\xff"}), std::invalid_argument);
}

TEST(JsonRecord, WritesVariantsInTheirTaggedForms) {
    // Shadows the outer `Case`: here the first member is output already produced by the function
    // `written`, and the second is the text expected.
    struct Case {
        std::string written;
        const char* text;
    };
    // The calls to `written` run while the array is built, so the comparison of direct text and
    // tree is made for every row before the loop starts. Keys are sorted with no special place for
    // the tag: "kind" precedes "title", but "ms" precedes "type". An empty `portrait` is written
    // as null, since `read::optional` only loosens reading.
    const Case cases[] = {
        {written(SceneKind{scene_kind::Ending{"t"}}), R"({"kind":"ending","title":"t"})"},
        {written(SceneKind{scene_kind::Overlay{}}), R"({"kind":"overlay"})"},
        {written(Playing{playing::Wait{500}}), R"({"ms":500,"type":"wait"})"},
        {written(Playing{playing::Fade{250}}), R"({"permille":250,"type":"fade"})"},
        {written(Playing{playing::DuelAct{}}), R"({"type":"duel_act"})"},
        {written(Outcome{outcome::Victory{}}), R"("victory")"},
        {written(Outcome{outcome::Defeat{DefeatReason::TurnLimit}}), R"({"defeat":"turn_limit"})"},
        {written(std::optional<Outcome>{}), "null"},
        {written(DuelAct{duel_act::Strike{6}}), R"({"Strike":6})"},
        {written(DuelAct{duel_act::Charge{}}), R"("Charge")"},
        {written(Step{step::FadeOut{}}), R"("FadeOut")"},
        {written(Step{step::Hide{}}), R"({"Hide":null})"},
        {written(Step{step::Choice{}}), R"({"Choice":[]})"},
        {written(Step{step::Line{"a", std::nullopt, "b\n"}}),
         R"({"Line":{"portrait":null,"speaker":"a","text":"b\n"}})"},
        {written(Step{step::Duel{DuelSide::Right, DuelAct{duel_act::Strike{8}}}}),
         R"({"DuelAct":{"act":{"Strike":8},"side":"Right"}})"},
        {written(Box<map::Pos>{{3, -2}}), R"({"v":[3,-2]})"},
        {written(Box<std::pair<std::optional<std::string>, std::string>>{{std::nullopt, "x"}}),
         R"({"v":[null,"x"]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.written, c.text);

    // Reads back one externally and one internally tagged value. In the second the writer puts
    // "type" after "permille", an order the reader has to accept.
    const Step line{step::Line{"a", "p", "b"}};
    EXPECT_EQ(read_ok<Step>(to_text(line)), line);
    EXPECT_EQ(read_ok<Playing>(to_text(Playing{playing::Fade{250}})), Playing{playing::Fade{250}});
}

// The symbol that pack files write for a flag test's comparison is theirs alone: JSON keeps the name,
// which its reader takes back.
TEST(JsonRecord, EnumerationSymbolsAreLeftToTheTomlWriter) {
    // The negative value also shows that the number is written as a plain signed integer. Keys are
    // sorted again: "cmp", "flag", "value".
    const variant::FlagCond test{"f", variant::Comparison::Le, -3};
    EXPECT_EQ(written(test), R"({"cmp":"Le","flag":"f","value":-3})");
    EXPECT_EQ(read_ok<variant::FlagCond>(written(test)), test);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::json
