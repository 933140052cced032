/*
 * Builds two large texts in memory and hands them out by reference from function-local statics, so
 * each is made once, on the first call, and shared by later callers. The JSON side declares plain
 * structs and pairs them with describe overloads that name their fields; save() fills a Save, and
 * save_text() has the JSON writer turn it into text by those descriptions. The TOML side has no
 * types: make_pack_document() formats numbered records straight into a string until it reaches the
 * wanted size, and pack_text() keeps the result.
 */
#pragma once

// The documents that the reader and writer benchmarks time: a save-like JSON text and a pack-like TOML
// text of about 5 MB each, generated the same way on every run.

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "kestrel/json/record.hpp"

// Records shaped like a save with a battle in progress: the field count and value types of a battle unit,
// a map, and a long replay of events in their externally tagged form.
namespace bench_save {

using namespace kestrel;

enum class Side : std::uint8_t { Player, Ally, Enemy };
// Just names are passed, no values, so their order has to follow the enumerators: Ally is second
// and so is "ally". An enumerator put in the middle needs its name at the same place. The overload
// sits in the namespace of the type, where an unqualified call can find it through the tag's
// template argument.
constexpr auto describe(read::Tag<Side>) {
    return read::enumeration<Side>("Side", "player", "ally", "enemy");
}
enum class Dir : std::uint8_t { Up, Down, Left, Right };
constexpr auto describe(read::Tag<Dir>) {
    return read::enumeration<Dir>("Dir", "up", "down", "left", "right");
}
enum class AiMode : std::uint8_t { Aggressive, Defensive, Hold };
constexpr auto describe(read::Tag<AiMode>) {
    return read::enumeration<AiMode>("AiMode", "aggressive", "defensive", "hold");
}

struct Equipment {
    std::optional<std::string> weapon, armor, accessory;
};
constexpr auto describe(read::Tag<Equipment>) {
    using read::field;
    return read::record("Equipment", read::lenient, field("weapon", &Equipment::weapon, read::optional),
                        field("armor", &Equipment::armor, read::optional),
                        field("accessory", &Equipment::accessory, read::optional));
}

struct Unit {
    std::uint64_t id = 0;
    Side side = Side::Player;
    std::optional<std::string> officer;
    // class_ and int_ end in an underscore because the plain words are C++ keywords; the
    // description below writes them under the keys "class" and "int".
    std::string name, class_;
    std::uint32_t level = 0, exp = 0;
    std::int32_t str = 0, int_ = 0, lead = 0, hp = 0, max_hp = 0, mp = 0, max_mp = 0, morale = 0;
    map::Pos pos;
    Dir facing = Dir::Down;
    bool moved = false, acted = false;
    Equipment equip;
    std::vector<std::uint8_t> statuses;
    AiMode ai = AiMode::Aggressive;
    std::optional<std::string> ai_target;
    std::optional<map::Pos> ai_pos;
    bool commander = false, lord = false;
    std::optional<std::string> tag, group;
    // Uses the Side enum, so the text holds one of the three side names here, "player" by default.
    Side state = Side::Player;
    std::optional<std::string> portrait, drop;
};
constexpr auto describe(read::Tag<Unit>) {
    using read::field;
    using read::optional;
    // Ties each key to a member by pointer. The writer knows the struct only through this list, so
    // a new member needs an entry here to reach the text, and one that may be empty needs the
    // optional mark.
    return read::record(
        "Unit", read::lenient, field("id", &Unit::id), field("side", &Unit::side),
        field("officer", &Unit::officer, optional), field("name", &Unit::name), field("class", &Unit::class_),
        field("level", &Unit::level), field("exp", &Unit::exp), field("str", &Unit::str),
        field("int", &Unit::int_), field("lead", &Unit::lead), field("hp", &Unit::hp),
        field("max_hp", &Unit::max_hp), field("mp", &Unit::mp), field("max_mp", &Unit::max_mp),
        field("morale", &Unit::morale), field("pos", &Unit::pos), field("facing", &Unit::facing),
        field("moved", &Unit::moved), field("acted", &Unit::acted), field("equip", &Unit::equip),
        field("statuses", &Unit::statuses), field("ai", &Unit::ai),
        field("ai_target", &Unit::ai_target, optional), field("ai_pos", &Unit::ai_pos, optional),
        field("commander", &Unit::commander), field("lord", &Unit::lord), field("tag", &Unit::tag, optional),
        field("group", &Unit::group, optional), field("state", &Unit::state),
        field("portrait", &Unit::portrait, optional), field("drop", &Unit::drop, optional));
}

struct BattleMap {
    std::int32_t width = 0, height = 0;
    std::vector<std::string> terrain_ids;
    std::vector<std::uint16_t> tiles;
};
constexpr auto describe(read::Tag<BattleMap>) {
    using read::field;
    return read::record("BattleMap", read::lenient, field("width", &BattleMap::width),
                        field("height", &BattleMap::height), field("terrain_ids", &BattleMap::terrain_ids),
                        field("tiles", &BattleMap::tiles));
}

struct Battle {
    std::string battle_id;
    BattleMap map;
    std::vector<Unit> units;
    std::uint64_t rng = 0;
    std::int64_t gold_found = 0;
    // std::less<> lets the map be searched with a string view or literal without building a
    // std::string first.
    std::map<std::string, std::int64_t, std::less<>> flags;
};
constexpr auto describe(read::Tag<Battle>) {
    using read::field;
    return read::record("BattleState", read::lenient, field("battle_id", &Battle::battle_id),
                        field("map", &Battle::map), field("units", &Battle::units),
                        field("rng", &Battle::rng), field("gold_found", &Battle::gold_found),
                        field("flags", &Battle::flags));
}

namespace event {
struct Moved {
    std::uint64_t unit = 0;
    std::vector<map::Pos> path;
};
struct Strike {
    std::uint64_t attacker = 0, target = 0;
    std::int32_t damage = 0;
    bool critical = false;
    std::string text;
};
struct Victory {};
}  // namespace event
struct Event {
    std::variant<event::Moved, event::Strike, event::Victory> value;
};
// The alternatives of the variant are described in place, which is why Moved, Strike and Victory
// have no describe of their own. A type added to the variant needs an entry here as well.
constexpr auto describe(read::Tag<Event>) {
    using read::field;
    return json::externally_tagged(
        "BattleEvent", &Event::value,
        json::struct_variant<event::Moved>("Moved", field("unit", &event::Moved::unit),
                                           field("path", &event::Moved::path)),
        json::struct_variant<event::Strike>(
            "Strike", field("attacker", &event::Strike::attacker), field("target", &event::Strike::target),
            field("damage", &event::Strike::damage), field("critical", &event::Strike::critical),
            field("text", &event::Strike::text)),
        json::unit_variant<event::Victory>("Victory"));
}

struct Save {
    std::uint32_t version = 0;
    std::string pack_id;
    std::optional<Battle> battle;
    std::vector<Event> events;
};
constexpr auto describe(read::Tag<Save>) {
    using read::field;
    return read::record("SaveGame", read::lenient, field("version", &Save::version),
                        field("pack_id", &Save::pack_id), field("battle", &Save::battle, read::optional),
                        field("events", &Save::events));
}

// The fields depend on i alone. Odd units have no officer, which leaves that optional empty, and
// members not set here keep their defaults, so the text mixes filled and empty fields.
inline Unit make_unit(std::uint64_t i) {
    Unit u;
    u.id = i;
    u.side = i % 3 == 0 ? Side::Player : Side::Enemy;
    if (i % 2 == 0) u.officer = "officer_" + std::to_string(i);
    u.name = "\xec\x9e\xa5\xec\x88\x98 " + std::to_string(i);  // Korean name
    u.class_ = "cavalry";
    u.level = 12 + i % 20;
    u.exp = i * 7 % 100;
    // The cast comes before the subtraction because i is unsigned: i = 3 gives -7, where 3 - 10 in
    // unsigned arithmetic would wrap to a huge number. Values run from -10 to 86.
    u.hp = u.max_hp = static_cast<std::int32_t>(i % 97) - 10;
    // Stays inside the 40 by 30 map of save(). The pair repeats after 120 units, so unit 120
    // stands on the tile of unit 0.
    u.pos = {static_cast<std::int32_t>(i % 40), static_cast<std::int32_t>(i % 30)};
    u.moved = i % 2 == 0;
    u.equip.weapon = "iron_sword";
    u.lord = i == 0;
    return u;
}

// About 5 MB of compact text.
inline const Save& save() {
    static const Save s = [] {
        Save s;
        s.version = 4;
        s.pack_id = "base";
        Battle b;
        b.battle_id = "b01";
        // 1200 tiles are 40 * 30, one for each place on the map; a change of the size has to
        // change this count too.
        b.map = {40, 30, {"plain", "forest"}, std::vector<std::uint16_t>(1200, 1)};
        for (std::uint64_t i = 0; i < 2000; ++i)
            b.units.push_back(make_unit(i));
        // The ends of the integer ranges make the number code handle its longest values.
        // UINT64_MAX has no exact double, so it survives only if it is read as an integer.
        b.rng = UINT64_MAX;
        b.gold_found = INT64_MIN;
        b.flags = {{"met", 1}, {"\xea\xb9\x83\xeb\xb0\x9c", -3}};
        s.battle = std::move(b);
        // The size is measured by writing the whole save each time, so the battle has to be in
        // place first. Events come in batches of 15,000 to keep these costly measurements few, and
        // the text can pass 5,000,000 bytes by up to one batch.
        while (json::to_text(s).size() < 5'000'000) {
            for (std::uint64_t i = 0; i < 5000; ++i) {
                s.events.push_back({event::Moved{i, {{1, 2}, {1, 3}, {2, 3}}}});
                // The quotes and the line break in the text have to be escaped in JSON, so each
                // strike exercises that path as well as Korean characters.
                s.events.push_back({event::Strike{i, i + 1, -17, false, "\"\xed\x9a\xa8\xea\xb3\xbc\"\n"}});
                s.events.push_back({event::Victory{}});
            }
        }
        return s;
    }();
    return s;
}

inline const std::string& save_text() {
    // The first call pays for building the save and writing it, so a benchmark should make that
    // call before its timed loop.
    static const std::string text = json::to_text(save());
    return text;
}

}  // namespace bench_save

namespace bench_pack {

// A pack-like document: a manifest head, then arrays of tables holding strings (basic, literal,
// multi-line, Korean text), integers in several notations, floats, inline tables, arrays, sub-tables
// and dotted keys, repeated up to `target` bytes.
inline std::string make_pack_document(std::size_t target) {
    std::string s =
        "# synthetic pack\n"
        "id = \"bench\"\n"
        "name = \"벤치마크 팩\"\n"
        "version = \"1.0.0\"\n"
        "rules = { game = \"rules/game.toml\", terrain = 'rules/terrain.toml' }\n\n";
    auto out = std::back_inserter(s);
    // The iterator appends to s itself, so the condition sees each record as it is added. The text
    // ends with a whole record and may run past the target by part of one; a target no longer than
    // the head gives the head alone.
    for (int i = 0; s.size() < target; ++i) {
        // Doubled braces print as single ones, and numbered arguments let i appear several times.
        // For i = 12 the growth line reads str = 3.5, int = 0.12, lead = 1.25e2. The product for
        // flags is unsigned, so it wraps without undefined behaviour. The [officer.ai] table has
        // to stay last, since keys written after it would belong to it and not to the officer.
        fmt::format_to(
            out,
            "[[officer]]\n"
            "id = \"officer_{0}\"\n"
            "name = \"장수 {0}\"\n"
            "class = 'cavalry'\n"
            "level = {1}\n"
            "exp = {2}\n"
            "flags = 0x{3:x}\n"
            "growth = {{ str = {4}.5, int = 0.{5}, lead = 1.25e{6} }}\n"
            "stats = [{7}, {8}, {9}, {10}, {11}]\n"
            "equipment = {{ weapon = \"sword_{0}\", armor = 'plate', items = [\"potion\", \"herb\"] }}\n"
            "bio = \"\"\"\n"
            "A longer biography line for officer {0}, with \\\"quotes\\\" and an escape\\t.\n"
            "\"\"\"\n"
            "portrait.file = 'gfx/portraits/{0}.png'\n"
            "portrait.offset = [-{12}, {13}]\n"
            "\n"
            "[officer.ai]\n"
            "mode = \"hold\"  # stays put\n"
            "weights = [0.5, 1.0, 2.25]\n"
            "\n",
            i, 1 + i % 50, i * 37, i * 2654435761u % 65536, i % 9, i % 97, i % 5, 60 + i % 40, 55 + i % 30,
            70 + i % 25, 40 + i % 50, 1000 + i, i % 16, i % 24);
    }
    return s;
}

// About 5 MB of pack text.
inline const std::string& pack_text() {
    // 5u << 20 is 5,242,880 bytes, a little more than the 5,000,000 that save() aims for.
    static const std::string text = make_pack_document(5u << 20);
    return text;
}

}  // namespace bench_pack
