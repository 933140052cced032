/*
 * Supplies the texts of a complete pack, the functions that load it from memory, and short
 * builders for expected findings. clean_pack() hands clean_files() to load_files(), which parses
 * them with the real loader, so tests start from the same structures that a pack on disk would
 * give. The texts refer to one another by id, and the tests rely on many of their values, so an
 * edit here can change the expected findings of tests elsewhere.
 */
#pragma once

// A small pack that passes every check, for the checker tests to break one thing at a time, and the
// helpers that compare findings.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/check/diagnostic.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"

namespace kestrel::check::testing {

// Each path listed here needs an entry under the same key in clean_files().
inline constexpr std::string_view kManifest = R"(id = "clean"
name = "Clean"
version = "1"
officers = "officers.toml"
campaign = "campaign.toml"
battles = ["battles/b01.toml", "battles/b02.toml"]
dramas = ["dramas/story.txt"]
maps = ["maps/maps.toml"]

[rules]
game = "rules/game.toml"
terrain = "rules/terrain.toml"
classes = "rules/classes.toml"
strategies = "rules/strategies.toml"
items = "rules/items.toml"
)";

// The values sit inside the checked bounds: the weather adds up to 60 + 30 + 10 = 100, and the
// level differences -5, 0, 5 of exp_attack strictly increase. The affinity table names just the
// two families that kClasses defines.
inline constexpr std::string_view kGame = R"(level_cap = 30
exp_per_level = 100
gold_cap = 99999
mp_cap = 200
morale_start = 80
morale_loss_pct = 50
confuse_morale = 20
exp_attack = [[-5, 4], [0, 8], [5, 12]]
exp_kill = [[0, 30]]
exp_commander = 20
exp_support = 6
counter_divisor = 120
counter_damage_pct = 50
weather = { clear = 60, cloudy = 30, rain = 10 }
affinity = { foot = { horse = 120 }, horse = { foot = 80 } }
)";

// Foot units can enter plain and forest, horses just plain, and nothing can enter water. Water
// comes last and has no costs, elements or boosts, which makes it a handy blank for tests that
// fill one field.
inline constexpr std::string_view kTerrain = R"([[terrain]]
id = "plain"
name = "Plain"
glyph = "."
cost = { foot = 1, horse = 1 }
elements = ["fire"]
boost = ["fire"]

[[terrain]]
id = "forest"
name = "Forest"
glyph = "T"
defense = 20
cost = { foot = 2 }
elements = ["fire"]

[[terrain]]
id = "water"
name = "Water"
glyph = "~"
)";

// The promotion chain is infantry to guard and ends there, with one class leading to guard. Two
// families and two move types exist, foot and horse, and the context tests expect exactly these.
inline constexpr std::string_view kClasses = R"([[class]]
id = "infantry"
name = "Infantry"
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
sprite = "infantry"
strategies = [{ level = 1, id = "scorch" }]
promote = { to = "guard", level = 10, item = "seal" }

[[class]]
id = "guard"
name = "Guard"
family = "foot"
tier = 2
move = 4
move_type = "foot"
range = "adjacent4"
atk = 60
def = 50
hp = 120
hp_growth = 12
generic = [55, 45, 50]
sprite = "guard"

[[class]]
id = "cavalry"
name = "Cavalry"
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
sprite = "cavalry"
strategies = [{ level = 5, id = "mend" }]
)";

// `scorch` needs `fire`, which plain and forest allow. `mend` names no element and is aimed at
// allies, as a heal should be.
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
id = "mend"
name = "Mend"
kind = "heal"
mp = 4
range = "adjacent4"
area = "single"
target = "ally"
effects = [{ type = "heal", power = 20 }]
)";

// Each piece of equipment carries the one bonus that counts for its kind. `seal` has no price, so
// it must stay out of the camp's shop, where a price of 0 is reported.
inline constexpr std::string_view kItems = R"([[item]]
id = "sword"
name = "Sword"
kind = "weapon"
price = 100
atk_pct = 10
families = ["foot"]

[[item]]
id = "mail"
name = "Mail"
kind = "armor"
price = 100
def_pct = 10

[[item]]
id = "boots"
name = "Boots"
kind = "accessory"
move_bonus = 1

[[item]]
id = "seal"
name = "Seal"
kind = "consumable"
effects = [{ type = "promote" }]

[[item]]
id = "salve"
name = "Salve"
kind = "consumable"
price = 50
effects = [{ type = "heal", power = 30 }]
battle_use = true
)";

// `hero` has to stay a lord, since the campaign starts with him alone and needs one. `friend` is
// cavalry and so carries no sword, which is meant for the foot family.
inline constexpr std::string_view kOfficers = R"([[officer]]
id = "hero"
name = "Hero"
class = "infantry"
level = 5
str = 70
int = 60
lead = 80
lord = true
equip = { weapon = "sword", armor = "mail" }

[[officer]]
id = "friend"
name = "Friend"
class = "cavalry"
level = 3
str = 60
int = 50
lead = 55
equip = { accessory = "boots" }

[[officer]]
id = "rival"
name = "Rival"
class = "infantry"
level = 8
str = 75
int = 40
lead = 60
)";

// Every node can be reached: the line runs from opening to fork and on to good or bad, and losing
// `first` leads to lost. The flag `spared` that fork tests is set by an event of b02.
inline constexpr std::string_view kCampaign = R"(title = "March"
start = "opening"
starting_officers = ["hero"]
starting_gold = 100
starting_items = { salve = 2 }

[[node]]
type = "drama"
id = "opening"
scene = "intro"
next = "first"

[[node]]
type = "battle"
id = "first"
battle = "b01"
next = "camp1"
on_defeat = "lost"

[[node]]
type = "camp"
id = "camp1"
title = "Village"
shop = ["salve", "sword"]
battle = "b02"
next = "second"

[[node]]
type = "battle"
id = "second"
battle = "b02"
next = "fork"

[[node]]
type = "branch"
id = "fork"
flag = "spared"
then = "good"
else = "bad"

[[node]]
type = "ending"
id = "good"
scene = "outro"
title = "Peace"

[[node]]
type = "ending"
id = "bad"
title = "Ruin"

[[node]]
type = "ending"
id = "lost"
title = "Defeat"
)";

// Water lies at (1, 1), clear of the corners (0, 0) and (2, 2) that b02 uses.
inline constexpr std::string_view kMaps = R"([[map]]
id = "ford"
name = "Ford"
rows = """
...
.~.
...
"""
image = "maps/ford"
)";

// 6 x 4; the water at (2, 2) and (3, 2).
inline constexpr std::string_view kBattle1 = R"(id = "b01"
name = "Crossing"
objective = "Rout them"
turn_limit = 20
reward_gold = 200
intro = "before"
victory = [{ type = "defeat_all" }]
defeat = [{ type = "defeat_unit", target = "hero" }]
bonus = { condition = { type = "survive_turns", turns = 10 }, exp = 50 }
deploy = { max = 2, required = ["hero"], slots = [[0, 0], [1, 0]] }
treasures = [{ pos = [2, 0], item = "salve" }, { pos = [3, 3], gold = 50 }]

[map]
rows = """
......
..TT..
..~~..
......
"""

[[units]]
side = "enemy"
officer = "rival"
tag = "boss"
pos = [5, 3]
commander = true

[[units]]
side = "enemy"
name = "Bandit"
class = "infantry"
level = 3
pos = [4, 3]
equip = { weapon = "sword" }

[[units]]
side = "enemy"
name = "Rider"
class = "cavalry"
level = 4
pos = [5, 0]
group = "late"

[[units]]
side = "ally"
name = "Militia"
class = "infantry"
level = 2
pos = [0, 3]
ai = "march"
ai_target = "boss"

[[events]]
trigger = { type = "turn_start", turn = 3 }
actions = [{ type = "spawn", group = "late" }, { type = "drama", scene = "mid" }]

[[events]]
trigger = { type = "unit_defeated", target = "boss" }
actions = [{ type = "set_stage", stage = 1 }, { type = "give_gold", amount = 100 }]

[[events]]
trigger = { type = "reach", who = "hero", pos = [5, 0], radius = 1 }
stage = 1
actions = [{ type = "give_item", item = "salve" }, { type = "set_objective", text = "Hold the ford" }]
)";

// One deploy slot is enough for the lord, who has to be deployed. Turn 2 sets `spared` and the
// second event tests it, so the flag has both a setter and a reader; surviving 5 turns fits in the
// limit of 10.
inline constexpr std::string_view kBattle2 = R"(id = "b02"
name = "Ford"
objective = "Hold"
turn_limit = 10
victory = [{ type = "survive_turns", turns = 5 }]
deploy = { max = 1, slots = [[0, 0]] }

[map]
use = "ford"

[[units]]
side = "enemy"
name = "Scout"
class = "cavalry"
level = 2
tag = "scout"
pos = [2, 2]

[[events]]
trigger = { type = "turn_start", turn = 2 }
actions = [{ type = "set_flag", flag = "spared", value = 1 }]

[[events]]
trigger = { type = "adjacent", b = "scout" }
actions = [{ type = "when", when = [{ flag = "spared" }], actions = [{ type = "give_gold", amount = 10 }] }]
)";

// Each scene has a user, or it would be reported as never played: node `opening` plays intro, b01
// plays before and mid, and the ending `good` plays outro. The @join in intro is what brings
// `friend` into the army.
inline constexpr std::string_view kStory = R"(== intro
@bg town/square
hero: We march at dawn.
@join friend

== before
@narr The river runs high.

== mid
Scout: Riders on the ridge!

== outro
@if spared -> kind
hero: It is over.
@goto done
@label kind
hero: Mercy was right.
@label done
)";

// Returns a fresh set of files on each call, keyed by the paths in kManifest plus pack.toml.
inline load::MemoryFiles clean_files() {
    return {
        {"pack.toml", std::string(kManifest)},
        {"rules/game.toml", std::string(kGame)},
        {"rules/terrain.toml", std::string(kTerrain)},
        {"rules/classes.toml", std::string(kClasses)},
        {"rules/strategies.toml", std::string(kStrategies)},
        {"rules/items.toml", std::string(kItems)},
        {"officers.toml", std::string(kOfficers)},
        {"campaign.toml", std::string(kCampaign)},
        {"maps/maps.toml", std::string(kMaps)},
        {"battles/b01.toml", std::string(kBattle1)},
        {"battles/b02.toml", std::string(kBattle2)},
        {"dramas/story.txt", std::string(kStory)},
    };
}

// Loads a pack and turns a loader error into a test failure, so callers get a plain LoadedPack
// with nothing to unwrap.
inline load::LoadedPack load_files(const load::MemoryFiles& files) {
    auto pack = load::load_pack(load::memory_reader(files));
    if (!pack) {
        // ADD_FAILURE marks the test as failed but lets it run on, and the caller then works with
        // an empty pack. ASSERT_* can't stand here, as it needs a function that returns void.
        ADD_FAILURE() << pack.error().display();
        return {};
    }
    // Moves the pack out of the result instead of copying all its tables.
    return std::move(*pack);
}

// Parses the texts anew on each call, so a test may change its pack freely without touching
// another's.
inline load::LoadedPack clean_pack() {
    return load_files(clean_files());
}

// The initializer follows the member order of Diagnostic: subject, message, severity. The first
// two are both strings, so swapping them would still compile.
inline Diagnostic error(std::string subject, std::string message) {
    return {std::move(subject), std::move(message), Severity::Error};
}

inline Diagnostic warning(std::string subject, std::string message) {
    return {std::move(subject), std::move(message), Severity::Warning};
}

using Findings = std::vector<Diagnostic>;

}  // namespace kestrel::check::testing

namespace kestrel::check {

// Findings print as one line each when a comparison fails.
inline void PrintTo(const Diagnostic& d, std::ostream* os) {
    *os << (d.severity == Severity::Error ? "error " : "warning ") << '[' << d.subject << "] " << d.message;
}

}  // namespace kestrel::check
