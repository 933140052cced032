/*
 * Holds the text of a whole content pack whose records are wrong in chosen ways, and loads it for
 * the golden test. files() maps the texts to the paths that the manifest names, and pack() runs
 * them through load_files of the clean fixture before it adds the last faults in memory. The texts
 * lean on one another: a class, item or officer that is broken or undefined in one is what makes a
 * reference in another fail. A change to one text can therefore add, drop or reorder findings
 * under other subjects of the golden list.
 */
#pragma once

// A pack with something wrong in nearly every record, for the golden list of check_pack. The few faults
// that the loader itself refuses are put in after loading.

#include <string>
#include <string_view>

#include "check_fixture.hpp"

namespace kestrel::check::testing::faulty {

// The constants here hide those of the same name in the enclosing `testing` namespace. If one were
// removed, files() would still compile and silently pick up the clean text instead.
inline constexpr std::string_view kManifest = R"(id = "faulty"
name = "Faulty"
version = "1"
officers = "officers.toml"
campaign = "campaign.toml"
battles = ["battles/b01.toml", "battles/b02.toml", "battles/b03.toml"]
dramas = ["dramas/story.txt"]
maps = ["maps/maps.toml"]

[rules]
game = "rules/game.toml"
terrain = "rules/terrain.toml"
classes = "rules/classes.toml"
strategies = "rules/strategies.toml"
items = "rules/items.toml"
)";

// level_cap 0 turns 1..=level_cap into an empty range, so the levels of officers, units and
// learned strategies fall outside it too. The two EXP tables split the faults between them, since
// an empty table can't also be unsorted. The weather adds up to 60 + 60 - 20 = 100, which leaves
// the negative chance as its one fault. `ghost` is written before `foot` in affinity, but the
// golden list has them in key order.
inline constexpr std::string_view kGame = R"(level_cap = 0
exp_per_level = 0
gold_cap = -1
mp_cap = -1
morale_start = 101
morale_loss_pct = -1
confuse_morale = -1
exp_attack = []
exp_kill = [[0, 5], [0, -3]]
exp_commander = 0
exp_support = 0
counter_divisor = 0
counter_damage_pct = -1
weather = { clear = 60, cloudy = 60, rain = -20 }
affinity = { ghost = { foot = 0 }, foot = { wisp = 0 } }
)";

// `boat = 0` yields two findings, a cost below 1 and a move type that no class uses. `storm` is
// boosted but listed under no `elements`, which also makes the strategy `hex` impossible to cast.
// `water` has no costs, so units placed on it in b01 are reported. The raw string keeps `\t` as
// two characters, and the TOML parser turns them into a tab.
inline constexpr std::string_view kTerrain = R"([[terrain]]
id = "plain"
name = "Plain"
glyph = "."
defense = -1
heal_hp = 101
heal_morale = 101
cost = { boat = 0, foot = 1, horse = 1 }
elements = ["fire", "ice"]
boost = ["storm"]

[[terrain]]
id = "forest"
name = "Forest"
glyph = "T"
cost = { foot = 2 }
elements = ["fire"]

[[terrain]]
id = "water"
name = "Water"
glyph = "~"

[[terrain]]
id = "void"
name = "Void"
glyph = "\t"
)";

// The newline after the body lets entries be joined with +, even when a body ends without one: the
// next [[class]] header still starts on its own line.
inline std::string class_entry(std::string_view id, std::string_view body) {
    return "[[class]]\nid = \"" + std::string(id) + "\"\n" + std::string(body) + "\n";
}

// A valid class body without an id, shared by infantry, a and b. It ends in a newline so that
// further keys can be appended directly.
inline constexpr std::string_view kPlainClass = R"(name = "Plain class"
family = "foot"
tier = 1
move = 4
move_type = "foot"
range = "adjacent4"
atk = 50
def = 40
hp = 100
hp_growth = 10
generic = [50, 40, 45]
sprite = "unit"
)";

// The promotions form the cases for the chain checks: a and b promote to each other, guard
// promotes to itself, infantry leads into guard without being on its loop, and archer names a
// class that does not exist. Guard is thereby the target of both guard and infantry, which gives
// the finding about several classes. The promotion level 0 of a, b and archer is not above
// level_cap 0, so it adds no finding, whereas level 1 on guard and 10 on infantry do.
inline std::string classes() {
    std::string plain(kPlainClass);
    return class_entry("infantry", plain +
                                       "strategies = [{ level = 1, id = \"scorch\" }]\n"
                                       "promote = { to = \"guard\", level = 10, item = \"seal\" }") +
           class_entry("guard", R"(name = ""
family = " "
tier = 4
move = 4
move_type = "wing"
range = "self"
atk = 60
def = 50
hp = 0
hp_growth = -1
generic = [101, 0, 0]
sprite = ""
strategies = [{ level = 0, id = "ghost" }]
promote = { to = "guard", level = 1, item = "nothing" })") +
           class_entry("archer", R"(name = "Archer"
family = "bow"
tier = 1
move = 4
move_type = "foot"
range = "Bow"
atk = 50
def = 30
hp = 80
hp_growth = 8
generic = [40, 50, 40]
sprite = "archer"
promote = { to = "paladin", level = 0, item = "salve" })") +
           class_entry("cavalry", R"(name = "Cavalry"
family = "horse"
tier = 1
move = 6
move_type = "horse"
range = "adjacent4"
atk = 55
def = 35
hp = 90
hp_growth = 9
generic = [60, 30, 40]
sprite = "cavalry")") +
           class_entry("a", plain + "promote = { to = \"b\", level = 0, item = \"seal\" }") +
           class_entry("b", plain + "promote = { to = \"a\", level = 0, item = \"seal\" }");
}

// `scorch` is sound and gives `fire` a user, so that element is not reported on the terrain. The
// effects of `curse` are reported in the order written, one finding for each of the five.
inline constexpr std::string_view kStrategies = R"([[strategy]]
id = "scorch"
name = "Scorch"
kind = "attack"
mp = 6
range = "range8"
area = "single"
target = "enemy"
element = "fire"
effects = [{ type = "damage", power = 30 }]

[[strategy]]
id = "hex"
name = ""
kind = "heal"
mp = -1
range = "Wide"
area = "single"
target = "enemy"
element = "storm"
effects = []

[[strategy]]
id = "curse"
name = "Curse"
kind = "attack"
mp = 3
range = "adjacent4"
area = "single"
target = "ally"
effects = [
  { type = "status", status = "confused", turns = 0 },
  { type = "promote" },
  { type = "change_class", to = "guard" },
  { type = "damage", power = -1 },
  { type = "heal", power = -2 },
]
)";

// `seal` and `tonic` draw no finding of their own; other texts need them. Infantry, a and b
// promote with `seal`, while `relic` has the same effect but no class that names it. `tonic` can
// be used in battle, which is what makes the @item line of scene `before` worth a warning. The id
// `nothing` is left undefined on purpose of the references to it.
inline constexpr std::string_view kItems = R"([[item]]
id = "boots"
name = "Boots"
kind = "accessory"
atk_pct = 5
def_pct = 5
move_bonus = 1

[[item]]
id = "dust"
name = "Dust"
kind = "consumable"

[[item]]
id = "mail"
name = "Mail"
kind = "armor"
battle_use = true
effects = [{ type = "heal", power = 1 }]
atk_pct = 5
move_bonus = 1

[[item]]
id = "relic"
name = "Relic"
kind = "consumable"
effects = [{ type = "promote" }]
battle_use = true

[[item]]
id = "salve"
name = "Salve"
kind = "consumable"
price = 50
effects = [{ type = "heal", power = 30 }]
regen_hp = 1
families = ["foot"]

[[item]]
id = "scroll"
name = " "
kind = "consumable"
families = ["ghost"]
strategy = "nowhere"
effects = [{ type = "change_class", to = "paladin" }, { type = "damage", power = 5 }, { type = "status", status = "confused", turns = 1 }]

[[item]]
id = "seal"
name = "Seal"
kind = "consumable"
effects = [{ type = "promote" }]

[[item]]
id = "sword"
name = "Sword"
kind = "weapon"
price = 100
atk_pct = 10
def_pct = 5
families = ["foot"]

[[item]]
id = "tonic"
name = "Tonic"
kind = "consumable"
price = 30
effects = [{ type = "morale", amount = 10 }]
battle_use = true
)";

// None of them is marked `lord`, which gives a campaign finding. `sword` serves two faults: it is
// a weapon in the armor slot of `friend`, and it is meant for the foot family while `rider` is
// cavalry.
inline constexpr std::string_view kOfficers = R"([[officer]]
id = "hero"
name = "Hero"
class = "infantry"
level = 1
str = 70
int = 60
lead = 80
equip = { weapon = "sword" }

[[officer]]
id = "friend"
name = ""
class = "paladin"
level = 0
str = -1
int = 101
lead = 50
equip = { weapon = "nothing", armor = "sword", accessory = "boots" }

[[officer]]
id = "rider"
name = "Rider"
class = "cavalry"
level = 1
str = 60
int = 50
lead = 55
equip = { weapon = "sword" }

[[officer]]
id = "rival"
name = "Rival"
class = "infantry"
level = 1
str = 75
int = 40
lead = 60
)";

// The start is the branch `fork`, from which the walk goes to x and y and never leaves them, so
// the other nodes and both endings are unreachable. `fork` leads into the loop but is not on it,
// and the loop finding names x and y alone. Node `first` is unreachable yet still counts as a use
// of b01; `second` names the undefined b09, which leaves b02 and b03 unused.
inline constexpr std::string_view kCampaign = R"(title = " "
start = "fork"
starting_officers = ["hero", "ghost", "hero"]
starting_gold = 5
starting_items = { ghost = 1, salve = 0 }

[[node]]
type = "drama"
id = "opening"
scene = "nowhere"
next = "first"

[[node]]
type = "battle"
id = "first"
battle = "b01"
next = "shop"
on_defeat = "lost"

[[node]]
type = "camp"
id = "shop"
shop = ["seal", "ghost", "seal"]
battle = "b09"
next = "second"

[[node]]
type = "battle"
id = "second"
battle = "b09"
next = "fork"

[[node]]
type = "branch"
id = "fork"
flag = " "
then = "x"
else = "x"

[[node]]
type = "branch"
id = "x"
flag = "loop"
then = "y"
else = "y"

[[node]]
type = "branch"
id = "y"
flag = "loop"
then = "x"
else = "nowhere"

[[node]]
type = "ending"
id = "good"
scene = "gone"
title = "Peace"

[[node]]
type = "ending"
id = "lost"
title = "Lost"
)";

// `lava` is no terrain, and the dot in the image name breaks the media key rule.
inline constexpr std::string_view kMaps = R"([[map]]
id = "ford"
rows = """
...
.~.
"""
legend = { "y" = "lava" }
image = "maps/ford.png"
)";

// 6 x 4, water at (2, 2) and (3, 2).
inline constexpr std::string_view kBattle1 = R"(id = "b01"
name = " "
objective = "Win"
turn_limit = 20
reward_gold = -1
intro = "before"
outro = "gone"
victory = [
  { type = "defeat_all" },
  { type = "defeat_unit", target = "nobody" },
  { type = "reach", who = "nobody", pos = [-1, 9], radius = -1, to = [7, 7] },
  { type = "survive_turns", turns = 0 },
  { type = "survive_turns", turns = 21 },
]
defeat = [{ type = "defeat_unit", target = "hero" }]
bonus = { condition = { type = "unit_retreated", target = "ghost2" }, exp = 10 }
deploy = { max = 5, required = ["hero", "hero", "shade"], forbidden = ["shade", "wraith"], slots = [[0, 0], [0, 0], [9, 9], [2, 2]] }
treasures = [{ pos = [9, 9] }, { pos = [9, 9], item = "nothing", gold = -1 }]

[map]
rows = """
......
..TT..
..~~..
......
"""
legend = { "x" = "lava" }
image = "maps/a b"

[[units]]
side = "enemy"
officer = "rival"
tag = "boss"
pos = [5, 3]
commander = true
stats = [1, 2, 3]

[[units]]
side = "player"
officer = "hero"
pos = [1, 1]

[[units]]
side = "enemy"
officer = "rival"
pos = [4, 3]

[[units]]
side = "player"
officer = "ghost"
level = 1
pos = [1, 2]

[[units]]
side = "enemy"
pos = [6, 3]

[[units]]
side = "enemy"
name = "Brute"
class = "ogre"
level = 0
pos = [0, 0]

[[units]]
side = "enemy"
name = "Rider"
class = "cavalry"
level = 1
pos = [2, 2]
group = "late"
equip = { weapon = "sword" }

[[units]]
side = "ally"
name = "Militia"
class = "infantry"
level = 1
pos = [3, 2]
ai = "march"

[[units]]
side = "enemy"
name = "Lost"
class = "infantry"
level = 1
pos = [4, 0]
ai = "target"
ai_pos = [10, 0]
tag = " "

[[units]]
side = "enemy"
name = "Twin"
class = "infantry"
level = 1
pos = [5, 0]
tag = "boss"
ai_target = "nobody"
drop = "nothing"
equip = { weapon = "mail" }

[[units]]
side = "enemy"
name = "Double"
class = "infantry"
level = 1
pos = [3, 0]
tag = "friend"
group = "alpha"

[[events]]
trigger = { type = "unit_defeated", target = "nobody" }
actions = []

[[events]]
trigger = { type = "turn_start", turn = 0 }
actions = [{ type = "spawn", group = "late" }, { type = "drama", scene = "mid" }]

[[events]]
trigger = { type = "turn_start", turn = 21 }
stage = 7
actions = [{ type = "set_stage", stage = 1 }]

[[events]]
trigger = { type = "reach", who = "nobody", pos = [6, 0], radius = 2, to = [0, 9] }
actions = [{ type = "give_gold", amount = 1 }]

[[events]]
trigger = { type = "adjacent", a = "boss", b = "boss" }
actions = [{ type = "give_gold", amount = 1 }]

[[events]]
trigger = { type = "hp_below", target = "boss", pct = 0 }
actions = [{ type = "when", when = [{ flag = "clue" }], actions = [] }]

[[events]]
trigger = { type = "turn_start", turn = 5 }
when = [{ flag = "told" }]
unless = [{ flag = "unset" }]
actions = [
  { type = "spawn", group = "ghosts" },
  { type = "retreat", target = "nobody" },
  { type = "level_up", target = "boss", amount = 0 },
  { type = "drama", scene = "nowhere" },
  { type = "set_ai", target = "nobody", ai = "guard", ai_target = "nobody", ai_pos = [9, 9] },
  { type = "set_ai", target = "boss", ai = "advance" },
  { type = "set_ai", target = "boss", ai = "march" },
  { type = "give_item", item = "nothing" },
  { type = "set_flag", flag = " ", value = 1 },
  { type = "set_terrain", pos = [9, 9], terrain = "lava", image = "a.b" },
  { type = "set_objective", text = " " },
  { type = "when", actions = [{ type = "set_flag", flag = "nested", value = 1 }] },
]

[[events]]
trigger = { type = "turn_start", turn = 6 }
when = [{ flag = "nested" }]
actions = [{ type = "give_gold", amount = 1 }]
)";

// Having no enemies at all sets off several findings: both defeat conditions lack a subject, and
// the battle itself is reported. The outro refers to `intro`, which keeps that scene from being
// listed as never played. The golden list has no finding for ai_pos [50, 50]; pack() leaves this
// battle with a map that does not parse.
inline constexpr std::string_view kBattle2 = R"(id = "b02"
name = "Ford"
objective = "Hold"
turn_limit = 0
outro = "intro"
victory = []
defeat = [{ type = "defeat_all" }, { type = "defeat_commander" }]
deploy = { max = 0, required = ["hero"], slots = [[1, 1], [1, 1]] }

[map]
use = "ford"

[[units]]
side = "ally"
name = "Guide"
class = "infantry"
level = 1
pos = [1, 1]
ai_pos = [50, 50]
)";

// The right shore is three columns of water away from the left one, where the player deploys.
inline constexpr std::string_view kBattle3 = R"(id = "b03"
name = "Isle"
objective = "Rout them"
turn_limit = 10
victory = [{ type = "defeat_all" }]
deploy = { max = 1, slots = [[0, 0]] }

[map]
rows = """
...~~~...
...~~~...
"""

[[units]]
side = "enemy"
officer = "rival"
pos = [7, 1]
)";

// `guard_2` is reported as a likely officer id, `Old_Guard` is not. The first @duel_act comes
// before a duel is open and the second @duel_end after it is closed, while the lines between them
// pass. `clue` is tested here and in b01 but set nowhere; `told` is set here, so the test of it in
// b01 draws no finding.
inline constexpr std::string_view kStory = R"(== before
@item tonic

== intro
guard_2: Halt!
Old_Guard: Who goes there?
@join ghost
@leave ghost
@away ghost
@level ghost 2
@class ghost ogre
@item nothing
@duel_act left charge
@duel hero shade
@duel_act left charge
@duel_end
@duel_end
@if clue -> done
@label done
@set told = 1

== mid
Scout: Riders!

== unused
@narr Nobody plays this.
)";

// Apart from pack.toml, the keys have to match the paths in kManifest exactly. The class text
// comes from a function, since it is put together at run time.
inline load::MemoryFiles files() {
    return {
        {"pack.toml", std::string(kManifest)},
        {"rules/game.toml", std::string(kGame)},
        {"rules/terrain.toml", std::string(kTerrain)},
        {"rules/classes.toml", classes()},
        {"rules/strategies.toml", std::string(kStrategies)},
        {"rules/items.toml", std::string(kItems)},
        {"officers.toml", std::string(kOfficers)},
        {"campaign.toml", std::string(kCampaign)},
        {"maps/maps.toml", std::string(kMaps)},
        {"battles/b01.toml", std::string(kBattle1)},
        {"battles/b02.toml", std::string(kBattle2)},
        {"battles/b03.toml", std::string(kBattle3)},
        {"dramas/story.txt", std::string(kStory)},
    };
}

// The loaded pack with the faults the loader would refuse: legend keys of more than one character, and a
// battle map that does not parse.
inline load::LoadedPack pack() {
    // The loader has to accept the texts above, so a fault that it refuses belongs below this line
    // and not in a text.
    auto p = load_files(files());
    p.maps.at("ford").legend.emplace("ab", "plain");
    p.battles.at("b01").map.legend.emplace("ab", "plain");
    // The unknown glyph is the third character of the first row, reported as X at (2, 0): column
    // first, both counted from 0.
    p.battles.at("b02").map.rows = "..X\n";
    return p;
}

}  // namespace kestrel::check::testing::faulty
