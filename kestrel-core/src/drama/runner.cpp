/*
 * Plays a compiled scene one step at a time. start makes a runner for a scene of the pack; each
 * advance then runs commands from pc on, through the Machine visitor, until one gives a step for
 * the screen or fails. Commands without a step, such as jumps and flag changes, pass within the
 * same call. A choice stores its target labels in pending_choice, and advance refuses to go on
 * until choose has set pc from one of them. Commands change the campaign state directly, so their
 * changes stay even if a later command fails.
 */
#include "kestrel/drama/runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "campaign/rules.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/compile.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::drama {

namespace {

using campaign::CampaignState;
using campaign::CampError;
using script::CompiledScene;
using script::SceneCommand;
using script::SetOp;
namespace cmd = script::cmd;

// Needs an overload for each alternative of the error's variant, or the std::visit in
// DramaError::fmt does not compile.
struct Render {
    std::string operator()(const DramaError::Camp& e) const { return e.error.fmt(); }
    std::string operator()(const DramaError::UnknownScene& e) const {
        return fmt::format("unknown scene `{}`", e.scene);
    }
    std::string operator()(const DramaError::ChoicePending&) const {
        return "a choice is pending; call choose() first";
    }
    std::string operator()(const DramaError::NoChoicePending&) const { return "no choice is pending"; }
    std::string operator()(const DramaError::ChoiceOutOfRange& e) const {
        return fmt::format("choice index {} out of range", e.index);
    }
    std::string operator()(const DramaError::UnknownLabel& e) const {
        return fmt::format("scene `{}` has no label `{}`", e.scene, e.label);
    }
};

std::unexpected<DramaError> camp_error(CampError e) {
    return std::unexpected(DramaError{DramaError::Camp{std::move(e)}});
}

std::unexpected<DramaError> unknown_scene(std::string_view scene) {
    return std::unexpected(DramaError{DramaError::UnknownScene{std::string(scene)}});
}

bool is_not_in_army(const CampError& e) {
    return std::holds_alternative<CampError::NotInArmy>(e.value);
}

// An unset flag reads as 0, and reading does not create it, so testing a condition leaves the flag
// map as it was.
std::int64_t flag_value(const campaign::Flags& flags, std::string_view flag) {
    auto it = flags.find(flag);
    return it == flags.end() ? 0 : it->second;
}

const std::string& portrait_of(const pack::OfficerDef& officer) {
    return officer.portrait ? *officer.portrait : officer.id;
}

// What one command did: a step for the screen, nothing (go on with the next command), or a failure.
using Outcome = std::expected<std::optional<Step>, DramaError>;

// A success that holds a step, which makes advance return to its caller at once.
Outcome give(Step s) {
    return std::optional<Step>(std::move(s));
}

// A success with an empty optional. advance tells it apart from an error and goes on with the next
// command.
Outcome nothing() {
    return std::optional<Step>();
}

// Runs one command of `scene` on the runner and the campaign. The runner's pc already points past it.
class Machine {
  public:
    // Holds only references, so a Machine is made anew for each advance call. The operators can be
    // const because they change what the references point to, not the Machine.
    Machine(DramaRunner& runner, const CompiledScene& scene, const load::LoadedPack& pack,
            CampaignState& state)
        : runner_(runner), scene_(scene), pack_(pack), state_(state) {}

    Outcome operator()(const cmd::Bg& c) const { return give({Step::Background{c.key}}); }
    Outcome operator()(const cmd::Picture& c) const { return give({Step::Picture{c.key}}); }
    Outcome operator()(const cmd::Bgm& c) const { return give({Step::Music{c.key}}); }
    Outcome operator()(const cmd::Sfx& c) const { return give({Step::Sound{c.key}}); }
    Outcome operator()(const cmd::Show& c) const {
        const auto* officer = pack_.find_officer(c.who);
        // A name that is no officer of the pack serves as the portrait key itself.
        return give({Step::Show{officer ? portrait_of(*officer) : c.who, c.slot}});
    }
    Outcome operator()(const cmd::Hide& c) const { return give({Step::Hide{c.slot}}); }
    Outcome operator()(const cmd::Wait& c) const { return give({Step::Wait{c.ms}}); }
    Outcome operator()(const cmd::FadeOut&) const { return give({Step::FadeOut{}}); }
    Outcome operator()(const cmd::FadeIn&) const { return give({Step::FadeIn{}}); }
    Outcome operator()(const cmd::Title& c) const { return give({Step::Title{c.text}}); }
    Outcome operator()(const cmd::Narr& c) const { return give({Step::Narration{c.text}}); }

    Outcome operator()(const cmd::Say& c) const {
        Step::Line line;
        if (const auto* officer = pack_.find_officer(c.speaker)) {
            line.speaker = officer->name;
            line.portrait = portrait_of(*officer);
        } else {
            // A speaker the pack does not know is shown under the script's own text, and the
            // portrait keeps its default.
            line.speaker = c.speaker;
        }
        line.text = c.text;
        return give({std::move(line)});
    }

    // The step carries only the texts; the labels stay in the runner in the same order, so the
    // index later given to choose finds the label that belongs to the text shown.
    Outcome operator()(const cmd::Choice& c) const {
        std::vector<std::string> labels;
        Step::Choice choice;
        labels.reserve(c.options.size());
        choice.options.reserve(c.options.size());
        for (const auto& option : c.options) {
            labels.push_back(option.label);
            choice.options.push_back(option.text);
        }
        runner_.pending_choice = std::move(labels);
        return give({std::move(choice)});
    }

    Outcome operator()(const cmd::Label&) const { return nothing(); }
    Outcome operator()(const cmd::Goto& c) const { return jump(c.label); }
    Outcome operator()(const cmd::If& c) const {
        // When the condition does not hold, the command after this one runs, since pc already
        // points there.
        if (!c.cond.holds(flag_value(state_.flags, c.cond.flag))) return nothing();
        return jump(c.label);
    }

    Outcome operator()(const cmd::Set& c) const {
        // A flag not yet set starts at 0, so adding 3 to it gives 3 and subtracting 3 gives -3.
        auto [it, added] = state_.flags.try_emplace(c.flag, 0);
        switch (c.op) {
            case SetOp::Assign:
                it->second = c.value;
                break;
            case SetOp::Add:
                it->second = util::sat_add(it->second, c.value);
                break;
            case SetOp::Sub:
                it->second = util::sat_sub(it->second, c.value);
                break;
        }
        return nothing();
    }

    Outcome operator()(const cmd::Join& c) const {
        const auto* present = state_.officer(c.officer);
        // Joining an officer who is already here and not away changes nothing and shows nothing.
        if (present != nullptr && !present->away) return nothing();
        // Noted before join_officer works on the same state: true for an officer who was away,
        // false for a new one.
        const bool returned = present != nullptr;
        if (auto r = campaign::join_officer(state_, pack_, c.officer); !r) return camp_error(r.error());
        auto def = pack_.officers.find(c.officer);
        return give(
            {Step::Joined{c.officer, def != pack_.officers.end() ? def->second.name : c.officer, returned}});
    }

    Outcome operator()(const cmd::Leave& c) const {
        return unless_not_in_army(campaign::dismiss_officer(state_, c.officer));
    }

    Outcome operator()(const cmd::Away& c) const {
        auto* officer = state_.officer(c.officer);
        if (officer == nullptr) return nothing();
        officer->away = true;
        // An officer who is away must not stay among the deployed. The officer still belongs to
        // the army, so a later Join counts as a return.
        std::erase(state_.deployed, c.officer);
        return nothing();
    }

    Outcome operator()(const cmd::Level& c) const {
        return unless_not_in_army(state_.grant_levels(pack_, c.officer, c.levels));
    }

    Outcome operator()(const cmd::Class& c) const {
        return unless_not_in_army(state_.set_class(pack_, c.officer, c.class_));
    }

    Outcome operator()(const cmd::Gold& c) const {
        // The step reports how far the balance moved, not the amount asked for: if add_gold turns
        // 950 into 1000, the step says 50 whatever c.amount was.
        const std::int64_t old = state_.gold;
        state_.gold = campaign::detail::add_gold(old, c.amount, pack_.rules.gold_cap);
        // Saturated: a loaded state may hold gold far outside the cap.
        return give({Step::Received{util::sat_sub(state_.gold, old), std::nullopt}});
    }

    Outcome operator()(const cmd::Item& c) const {
        // Checked first, so an unknown item fails before the state changes.
        if (pack_.find_item(c.item) == nullptr) return camp_error(CampError{CampError::UnknownItem{c.item}});
        state_.add_item(c.item, 1);
        return give({Step::Received{0, c.item}});
    }

    Outcome operator()(const cmd::Duel& c) const { return give({Step::Duel{c.left, c.right, c.bg}}); }
    Outcome operator()(const cmd::DuelAct& c) const { return give({Step::DuelAct{c.side, c.act}}); }
    Outcome operator()(const cmd::DuelEnd&) const { return give({Step::DuelEnd{}}); }
    Outcome operator()(const cmd::End&) const {
        // Later calls of advance see this and return End again without running a command.
        runner_.finished = true;
        return give({Step::End{}});
    }

  private:
    // Overwrites the pc that advance has already moved past the jump, so the next command comes
    // from the label. An unknown label leaves pc alone and fails with the scene and label named.
    Outcome jump(const std::string& label) const {
        auto it = scene_.labels.find(label);
        if (it == scene_.labels.end())
            return std::unexpected(DramaError{DramaError::UnknownLabel{scene_.id, label}});
        // An index past the commands ends the scene at the next turn of the loop.
        runner_.pc = it->second;
        return nothing();
    }

    // A command aimed at an officer who is not in the army counts as done without a step; other
    // campaign errors end the advance call.
    static Outcome unless_not_in_army(std::expected<void, CampError> r) {
        if (r || is_not_in_army(r.error())) return nothing();
        return camp_error(std::move(r.error()));
    }

    DramaRunner& runner_;
    const CompiledScene& scene_;
    const load::LoadedPack& pack_;
    CampaignState& state_;
};

}  // namespace

std::string DramaError::fmt() const {
    return std::visit(Render{}, value);
}

std::expected<DramaRunner, DramaError> DramaRunner::start(const load::LoadedPack& pack,
                                                          std::string_view scene) {
    // Only the name is kept, not the scene or the pack, so advance and choose look the scene up
    // again in the pack they are given.
    if (!pack.scenes.contains(scene)) return unknown_scene(scene);
    DramaRunner runner;
    runner.scene = std::string(scene);
    return runner;
}

std::expected<Step, DramaError> DramaRunner::advance(const load::LoadedPack& pack, CampaignState& state) {
    if (finished) return Step{Step::End{}};
    if (pending_choice) return std::unexpected(DramaError{DramaError::ChoicePending{}});
    auto found = pack.scenes.find(scene);
    if (found == pack.scenes.end()) return unknown_scene(scene);
    const CompiledScene& compiled = found->second;
    const Machine machine(*this, compiled, pack, state);
    // Counts the commands of this call that gave no step. A label followed by a goto back to it
    // would otherwise run forever; on reaching kDramaCommandLimit the scene ends just as if it had
    // run out of commands.
    for (std::uint32_t quiet = 0;;) {
        if (pc >= compiled.commands.size()) {
            finished = true;
            return Step{Step::End{}};
        }
        const SceneCommand& command = compiled.commands[pc];
        // Moved on before the command runs, so that a jump can overwrite it. A command that fails
        // is therefore already behind pc, and the next advance takes the one after it.
        ++pc;
        Outcome outcome = std::visit(machine, command);
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        if (*outcome) return std::move(**outcome);
        if (++quiet == kDramaCommandLimit) {
            finished = true;
            return Step{Step::End{}};
        }
    }
}

std::expected<void, DramaError> DramaRunner::choose(const load::LoadedPack& pack, std::uint64_t index) {
    if (!pending_choice) return std::unexpected(DramaError{DramaError::NoChoicePending{}});
    // This check and the ones below fail without touching pc or pending_choice, so the choice
    // stays open and can be made again.
    if (index >= pending_choice->size())
        return std::unexpected(DramaError{DramaError::ChoiceOutOfRange{index}});
    const std::string& label = (*pending_choice)[index];
    auto found = pack.scenes.find(scene);
    if (found == pack.scenes.end()) return unknown_scene(scene);
    const CompiledScene& compiled = found->second;
    auto target = compiled.labels.find(label);
    if (target == compiled.labels.end())
        return std::unexpected(DramaError{DramaError::UnknownLabel{compiled.id, label}});
    pc = target->second;
    // Comes last, because label refers to a string inside pending_choice. Clearing it lets advance
    // go on.
    pending_choice.reset();
    return {};
}

}  // namespace kestrel::drama
