#pragma once

// Test side: a battle played headless with the computer on both sides, as the battle screen plays it:
// every step settled at once, the scenes the battle raises played over it. The base campaign plays every
// battle of its routes this way, and the converted pack its first battle.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/battle/session.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/drama/runner.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::testing {

// Steps of the computer's play one battle may take before it counts as stalled; the battles' own turn
// limits end them long before.
inline constexpr int kStepsPerBattle = 50'000;
// Steps one scene may hand out before it counts as running in a circle.
inline constexpr int kStepsPerScene = 5'000;
// Seeds a campaign battle is tried with before the route counts as stuck: a lost battle is played again
// from the same army with the next seed of its series.
inline constexpr int kSeedsPerBattle = 8;
// Nodes one route may pass before the campaign counts as running in a circle.
inline constexpr int kNodesPerRoute = 500;

// The seed of a battle's attempt, the same series on every walk of the campaign.
inline std::uint64_t battle_seed(const std::string& battle, int attempt) {
    return script::fnv1a_64(battle) + static_cast<std::uint64_t>(attempt);
}

inline std::uint64_t fold_log(std::uint64_t log, std::string_view text) {
    return script::fnv1a_64(std::to_string(log) + ":" + std::string(text));
}

// Runs the scene to its end or its next choice; the choice's options, or none at the end. A scene run to
// its end is added to `finished` when one is given.
inline std::optional<std::vector<std::string>> run_scene(const load::LoadedPack& pack,
                                                         drama::DramaRunner& runner,
                                                         campaign::CampaignState& campaign,
                                                         const std::string& where,
                                                         std::set<std::string>* finished = nullptr) {
    using drama::Step;
    for (int n = 0; n < kStepsPerScene; ++n) {
        auto step = runner.advance(pack, campaign);
        if (!step) {
            ADD_FAILURE() << where << ": scene `" << runner.scene << "` fails: " << step.error().fmt();
            return std::nullopt;
        }
        if (const auto* choice = std::get_if<Step::Choice>(&step->value)) return choice->options;
        if (std::holds_alternative<Step::End>(step->value)) {
            if (finished != nullptr) finished->insert(runner.scene);
            return std::nullopt;
        }
    }
    ADD_FAILURE() << where << ": scene `" << runner.scene << "` hands out steps without end";
    return std::nullopt;
}

struct Fight {
    battle::Session session;
    campaign::CampaignState campaign;  // what the battle's scenes changed
    std::string where;
    int steps = 0;
    bool stalled = false;
    std::uint64_t log = 0;  // what the steps did so far, folded
};

inline void log_step(Fight& fight, const battle::AiStep& step) {
    using battle::AiStep;
    if (const auto* acted = std::get_if<AiStep::Acted>(&step.value)) {
        fight.log = fold_log(fight.log, json::to_text(acted->events));
    } else if (const auto* picked = std::get_if<AiStep::Picked>(&step.value)) {
        fight.log = fold_log(fight.log, "picked " + std::to_string(picked->unit));
    }
}

// The scenes the battle raised, played as the battle screen plays them over the battle: the session
// hands the battle's flags to the campaign first and takes back what the scene changed. Such scenes
// offer no route of their own; a choice in one takes its first option.
inline void play_scenes(const load::LoadedPack& pack, Fight& fight,
                        std::set<std::string>* finished = nullptr) {
    while (const auto drama = fight.session.take_scene(fight.campaign)) {
        auto runner = drama::DramaRunner::start(pack, drama->scene);
        if (!runner) {
            ADD_FAILURE() << fight.where << ": battle scene `" << drama->scene
                          << "` does not start: " << runner.error().fmt();
            continue;
        }
        while (run_scene(pack, *runner, fight.campaign, fight.where, finished)) {
            if (!runner->choose(pack, 0)) break;
        }
        fight.session.scene_done(fight.campaign);
    }
}

// Both sides played by the computer until the battle is decided; with nothing to animate, what a step
// did has been shown as soon as it is done.
inline void play_to_the_end(const load::LoadedPack& pack, Fight& fight,
                            std::set<std::string>* finished = nullptr) {
    while (!fight.session.decided()) {
        if (++fight.steps > kStepsPerBattle) {
            fight.stalled = true;
            return;
        }
        const battle::AiStep step = fight.session.ai_step(pack);
        log_step(fight, step);
        fight.session.settle();
        if (std::holds_alternative<battle::AiStep::PhaseNotEnded>(step.value)) {
            ADD_FAILURE() << fight.where << ": the phase cannot be ended";
            fight.stalled = true;
            return;
        }
        play_scenes(pack, fight, finished);
    }
}

// A battle begun: the session's opening events folded into the log and its opening scenes played.
inline void begin_fight(const load::LoadedPack& pack, Fight& fight,
                        std::set<std::string>* finished = nullptr) {
    fight.log = fold_log(fight.log, json::to_text(fight.session.begin(pack)));
    fight.session.settle();
    play_scenes(pack, fight, finished);
}

}  // namespace kestrel::testing
