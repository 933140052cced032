// How often a computer-played army wins each battle of the base pack, on the way the campaign test walks
// it: a probe for balancing the pack, not a check, so it runs only when KESTREL_BALANCE_PROBE is set.
//
// The campaign is walked from a new game with option `KESTREL_PROBE_ROUTE` (0 or 1, default 0) taken at
// every story choice; the two routes between them fight every battle. At each camp the army is outfitted
// as the campaign test does; at each battle the army as it stands plays `KESTREL_PROBE_SEEDS` seeds (16),
// then the same army with every officer `KESTREL_PROBE_WEAKER` levels lower (3, never below the level he
// joined with), as a player who lost and retried battles on the way would have. The walk goes on with the
// first of the campaign test's own seeds that wins, so later battles see the army the campaign test brings.
// `KESTREL_PROBE_BATTLES` (comma list of battle ids) limits the seeds played to those battles;
// `KESTREL_PROBE_THREADS` (4) plays seeds side by side.
//
//   KESTREL_BALANCE_PROBE=1 kestrel-core-tests --gtest_filter=BaseBalanceProbe.*

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base_pack_fixture.hpp"
#include "battle_play.hpp"
#include "camp_outfit.hpp"
#include "kestrel/battle/result.hpp"
#include "kestrel/battle/session.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/drama/runner.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel {
namespace {
namespace KESTREL_UNITY_ID {

using battle::BattleState;
using campaign::CampaignState;
using campaign::Stop;

int env_int(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text == nullptr || *text == '\0' ? fallback : std::atoi(text);
}

std::vector<std::string> env_list(const char* name) {
    std::vector<std::string> out;
    const char* text = std::getenv(name);
    if (text == nullptr) return out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// One seed played to its end.
struct Played {
    bool won = false;
    std::string how;  // "win", or the defeat's reason
    std::uint32_t turn = 0;
    std::string left;        // the foes still standing at the end, for a closer look at a defeat
    CampaignState campaign;  // with the battle's result applied, on a victory
};

std::string defeat_text(const BattleState& state) {
    if (!state.outcome) return "undecided";
    if (std::holds_alternative<battle::Outcome::Victory>(state.outcome->value)) return "win";
    const auto reason = std::get<battle::Outcome::Defeat>(state.outcome->value).reason;
    return std::string(battle::kDefeatReasonTexts[static_cast<std::size_t>(reason)]);
}

Played play_seed(const load::LoadedPack& pack, const std::string& battle_id, const CampaignState& army,
                 std::uint64_t seed) {
    Played out;
    auto state = battle::setup_battle(pack, battle_id, army, seed);
    if (!state) {
        ADD_FAILURE() << battle_id << ": setup fails: " << state.error().text();
        out.how = "setup";
        return out;
    }
    testing::Fight fight{battle::Session(std::move(*state)), army,
                         battle_id + " seed " + std::to_string(seed)};
    testing::begin_fight(pack, fight);
    testing::play_to_the_end(pack, fight);
    out.turn = fight.session.state().turn;
    out.how = fight.stalled ? "stalled" : defeat_text(fight.session.state());
    out.won = out.how == "win";
    for (const auto& u : fight.session.state().units)
        if (u.active() && u.side == variant::Side::Enemy)
            out.left += " " + u.name + (u.commander ? "*" : "") + "@" + std::to_string(u.pos.x) + "," +
                        std::to_string(u.pos.y) + ":" + std::to_string(u.hp) + "/" + std::to_string(u.max_hp);
    for (const auto& u : fight.session.state().units)
        if (u.side == variant::Side::Player && u.active())
            out.left += std::string(u.lord ? " | lord@" : " | @") + std::to_string(u.pos.x) + "," +
                        std::to_string(u.pos.y) + ":" + std::to_string(u.hp) + "/" + std::to_string(u.max_hp);
    if (out.won) {
        out.campaign = std::move(fight.campaign);
        out.campaign.apply_battle_result(pack, battle::battle_result(fight.session.state()));
    }
    return out;
}

// Seeds first .. first+count-1 of the battle's series with this army, side by side.
std::vector<Played> play_seeds(const load::LoadedPack& pack, const std::string& battle_id,
                               const CampaignState& army, int first, int count, int threads) {
    std::vector<Played> out(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++)
            out[static_cast<std::size_t>(i)] =
                play_seed(pack, battle_id, army, testing::battle_seed(battle_id, first + i));
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(1, threads); ++t)
        pool.emplace_back(work);
    work();
    for (auto& thread : pool)
        thread.join();
    return out;
}

// Every officer `levels` lower, but never below the level he joined with: a player who lost battles on
// the way still has what the story gave him.
CampaignState weaker(const CampaignState& army, int levels,
                     const std::map<std::string, std::uint32_t>& joined_at) {
    CampaignState out = army;
    for (auto& officer : out.roster) {
        const auto by = static_cast<std::uint32_t>(levels);
        const auto floor = joined_at.contains(officer.id) ? joined_at.at(officer.id) : 1u;
        officer.level = std::max(floor, officer.level > by ? officer.level - by : 1u);
    }
    return out;
}

void print_defeats(const char* army, const std::vector<Played>& seeds) {
    if (std::getenv("KESTREL_PROBE_VERBOSE") == nullptr) return;
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!seeds[i].won)
            std::printf("    %s seed %zu: %s turn %u;%s\n", army, i, seeds[i].how.c_str(), seeds[i].turn,
                        seeds[i].left.c_str());
}

std::string summary(const std::vector<Played>& seeds) {
    std::map<std::string, int> by_how;
    int won = 0;
    for (const auto& s : seeds) {
        won += s.won ? 1 : 0;
        if (!s.won) ++by_how[s.how];
    }
    std::string out = std::to_string(won) + "/" + std::to_string(seeds.size());
    for (const auto& [how, n] : by_how)
        out += " " + how + ":" + std::to_string(n);
    return out;
}

std::string levels_of(const CampaignState& army) {
    std::string out;
    for (const auto& o : army.roster)
        if (!o.away) out += (out.empty() ? "" : " ") + o.id + ":" + std::to_string(o.level);
    return out;
}

class BaseBalanceProbe : public load::BasePack {
  protected:
    void SetUp() override {
        if (std::getenv("KESTREL_BALANCE_PROBE") == nullptr)
            GTEST_SKIP() << "set KESTREL_BALANCE_PROBE to run the balance probe";
        load::BasePack::SetUp();
    }
};

TEST_F(BaseBalanceProbe, WinRatesAlongOneRoute) {
    const int route = env_int("KESTREL_PROBE_ROUTE", 0);
    const int seeds = env_int("KESTREL_PROBE_SEEDS", 16);
    const int weaker_by = env_int("KESTREL_PROBE_WEAKER", 3);
    const int threads = env_int("KESTREL_PROBE_THREADS", 4);
    const int first_seed = env_int("KESTREL_PROBE_FIRST_SEED", 0);
    const auto only = env_list("KESTREL_PROBE_BATTLES");
    const auto probed = [&](const std::string& id) {
        return only.empty() || std::ranges::find(only, id) != only.end();
    };

    CampaignState run = CampaignState::new_game(pack());
    if (const char* name = std::getenv("KESTREL_PROBE_DIFFICULTY")) {
        const auto it = std::ranges::find(variant::kDifficultyTexts, std::string_view(name));
        ASSERT_NE(it, variant::kDifficultyTexts.end()) << "no difficulty `" << name << "`";
        run.difficulty = static_cast<variant::Difficulty>(it - variant::kDifficultyTexts.begin());
    }
    std::map<std::string, std::uint32_t> joined_at;  // officer id to his level when first in the roster
    std::printf("%-16s %-10s %-28s %-28s %s\n", "battle", "campaign", "army", "weaker army", "levels");
    for (int nodes = 0; nodes < testing::kNodesPerRoute; ++nodes) {
        const auto stop = campaign::next_stop(pack(), run);
        ASSERT_TRUE(stop.has_value()) << run.node;
        if (const auto* drama = std::get_if<Stop::Drama>(&stop->value)) {
            auto runner = drama::DramaRunner::start(pack(), drama->scene);
            ASSERT_TRUE(runner.has_value()) << drama->scene;
            while (testing::run_scene(pack(), *runner, run, run.node)) {
                const auto options = runner->pending_choice->size();
                ASSERT_TRUE(runner->choose(pack(), std::min<std::size_t>(route, options - 1)));
            }
            ASSERT_TRUE(runner->finished) << drama->scene;
        } else if (const auto* camp = std::get_if<Stop::Camp>(&stop->value)) {
            (void)testing::outfit_army(pack(), run, camp->shop);
        } else if (const auto* fight = std::get_if<Stop::Battle>(&stop->value)) {
            const std::string& id = fight->battle;
            for (const auto& officer : run.roster)
                joined_at.try_emplace(officer.id, officer.level);
            std::optional<CampaignState> after;
            std::string campaign_seed = "lost";
            std::string strong_text = "-";
            std::string weak_text = "-";
            if (probed(id)) {
                const auto strong = play_seeds(pack(), id, run, first_seed, seeds, threads);
                const auto weak =
                    play_seeds(pack(), id, weaker(run, weaker_by, joined_at), first_seed, seeds, threads);
                strong_text = summary(strong);
                weak_text = summary(weak);
                print_defeats("army", strong);
                print_defeats("weaker", weak);
            }
            for (int i = 0; i < testing::kSeedsPerBattle && !after; ++i) {
                auto played = play_seed(pack(), id, run, testing::battle_seed(id, i));
                if (played.won) {
                    after = std::move(played.campaign);
                    campaign_seed = "seed " + std::to_string(i);
                }
            }
            std::printf("%-16s %-10s %-28s %-28s %s\n", id.c_str(), campaign_seed.c_str(),
                        strong_text.c_str(), weak_text.c_str(), levels_of(run).c_str());
            std::fflush(stdout);
            // A battle none of the campaign test's seeds wins is passed over with the army as it went in, so
            // the later ones are probed.
            if (after) run = std::move(*after);
        } else if (std::holds_alternative<Stop::Ending>(stop->value)) {
            break;
        }
        ASSERT_TRUE(run.advance_node(pack()).has_value()) << run.node;
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel
