/*
 * Saves a scene in progress and builds it up again from the save. Saving copies the runner, the
 * recorded steps, the backlog, the music and whatever the screen is busy with. Resuming applies
 * those steps with no waiting, then puts back the pause, text or choice, and last the backlog and
 * the music, which overrule what the replay did to them.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::game {
namespace {

using drama::PlayState;
using kestrel::drama::Step;

// Milliseconds of a pause left, saturated to the saved field.
std::uint32_t wait_ms(float seconds) {
    const double ms = std::round(static_cast<double>(std::max(seconds, 0.0f)) * 1000.0);
    // Tested before the cast, which is undefined for a value out of range; the negated form sends
    // NaN to the maximum too.
    if (!(ms < static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

// A narration or a line; with `banners` also a title or a banner.
bool is_text(const Step& step, bool banners) {
    return drama::step_is<Step::Narration, Step::Line>(step) ||
           (banners && drama::step_is<Step::Title, Step::Joined, Step::Received>(step));
}

std::uint16_t fade_permille(float fade) {
    // NaN would pass through the clamp, so it is made 0 first; 0.25 gives 250.
    const float clamped = std::isnan(fade) ? 0.0f : std::min(std::max(fade, 0.0f), 1.0f);
    return static_cast<std::uint16_t>(std::lround(clamped * 1000.0f));
}

}  // namespace

std::optional<ScreenSnapshot> DramaScreen::snapshot(const ScreenContext& app) const {
    return snapshot_scene(app.game.get(), app.audio.requested());
}

ScreenSnapshot DramaScreen::snapshot_scene(const load::LoadedPack* pack,
                                           const std::optional<std::string>& bgm) const {
    if (!runner) return {ScreenSnapshot::Refused{std::string(drama::kNotReady)}};
    if (state.is<PlayState::Finished>()) return {ScreenSnapshot::Refused{std::string(drama::kEnding)}};
    save::SceneResume out;
    out.kind = kind;
    out.terrain = terrain;
    out.runner = *runner;
    out.stage = record.steps;
    if (state.is<PlayState::Text>() || state.is<PlayState::Title>() || state.is<PlayState::Notice>())
        out.shown = record.shown;
    // A choice is saved with the text before it, so that the menu can be placed over that text
    // again.
    if (const auto* choice = std::get_if<PlayState::Choice>(&state.value)) {
        out.choice = choice->options;
        out.last_text = record.last_text;
    }
    out.bgm = bgm;
    for (const ui::BacklogEntry& entry : backlog.entries())
        out.backlog.emplace_back(entry.speaker, entry.text);
    // The fingerprint keeps its default when there is no pack or the scene is not in it.
    if (pack != nullptr)
        if (const auto scene = pack->scenes.find(runner->scene); scene != pack->scenes.end())
            out.fingerprint = script::serialize_scene_commands(scene->second);
    if (const auto* wait = std::get_if<PlayState::Wait>(&state.value))
        out.playing = save::Playing{save::Playing::Wait{wait_ms(wait->left)}};
    else if (state.is<PlayState::FadeWait>())
        out.playing = save::Playing{save::Playing::Fade{fade_permille(stage.fade)}};
    else if (state.is<PlayState::Duel>())
        out.playing = save::Playing{save::Playing::DuelAct{}};
    return {ScreenSnapshot::DramaScene{std::move(out)}};
}

std::unique_ptr<DramaScreen> DramaScreen::start_scene(const Context& ctx, save::SceneResume resume) {
    std::unique_ptr<DramaScreen> screen = create(
        ctx, resume.runner.scene, resume.kind, drama::Terrain(resume.terrain.begin(), resume.terrain.end()));
    // Without a pack or a runner the screen is returned as created, with nothing replayed.
    if (ctx.pack == nullptr || !screen->runner) return screen;
    screen->runner = resume.runner;
    screen->replay(ctx, resume);
    return screen;
}

void DramaScreen::replay(const Context& ctx, const save::SceneResume& resume) {
    // The replays below run without the frame's input: nothing they open may take a key.
    Context quiet = ctx;
    const bool duel_playing =
        resume.playing && std::holds_alternative<save::Playing::DuelAct>(resume.playing->value);
    std::span<const Step> steps = resume.stage;
    std::optional<Step::DuelAct> held_back;
    // An act that was playing is the last step recorded. It is held back so that it plays again
    // from its first frame instead of being jumped to its end.
    if (duel_playing && !steps.empty())
        if (const auto* act = std::get_if<Step::DuelAct>(&steps.back().value)) {
            held_back = *act;
            steps = steps.first(steps.size() - 1);
        }
    for (const Step& step : steps) {
        if (const auto* d = std::get_if<Step::Duel>(&step.value)) {
            duel = drama::DuelView::create(d->left, d->right,
                                           drama::scene_background_key(d->bg, d->left, d->right, terrain));
        } else if (const auto* act = std::get_if<Step::DuelAct>(&step.value)) {
            // An act without a duel is passed over rather than failing the scene. Flushing after
            // each act matters, because the next one plans from the applied positions.
            if (duel) {
                (void)duel->act(act->side, act->act);
                duel->update(0, true);
            }
        } else if (std::holds_alternative<Step::DuelEnd>(step.value)) {
            duel.reset();
        } else {
            stage.apply(step, true);
        }
    }
    // Comes before the saved fade is put back, so that value has the last word.
    stage.finish_transitions();

    if (held_back && duel) {
        const std::string_view cue = duel->act(held_back->side, held_back->act);
        if (!cue.empty()) quiet.cue(cue);
        state = {PlayState::Duel{}};
    } else if (resume.playing) {
        if (const auto* fade = std::get_if<save::Playing::Fade>(&resume.playing->value)) {
            stage.fade = static_cast<float>(std::min<std::uint16_t>(fade->permille, 1000)) / 1000.0f;
            state = {PlayState::FadeWait{}};
        } else if (const auto* wait = std::get_if<save::Playing::Wait>(&resume.playing->value);
                   wait && wait->ms > 0) {
            state = {PlayState::Wait{static_cast<float>(wait->ms) / 1000.0f}};
        }
    }

    // Uses the full list, held-back act included, because the loop above applied the steps without
    // recording them.
    for (const Step& step : resume.stage)
        record.record(step);
    // A save holds only text steps here; any other step would run with its request dropped (an end or a
    // failed duel act would leave the scene finished with nobody to remove it), so it is passed over.
    if (resume.last_text && is_text(*resume.last_text, false)) {
        // Skipping makes the text land in the kept text rather than in a play state. It has to run
        // before the choice, which reads the kept text to place its menu.
        skipping = true;
        (void)exec_scene_command(quiet, *resume.last_text);
        skipping = false;
    }
    // A choice without options could never be answered: without it the runner reports its pending
    // choice on the next step and the scene ends as a failed one.
    if (resume.choice && !resume.choice->empty())
        (void)exec_scene_command(quiet, Step{Step::Choice{*resume.choice}});
    else if (resume.shown && is_text(*resume.shown, true))
        (void)exec_scene_command(quiet, *resume.shown);

    // Running the texts above pushed their lines again, so the backlog is emptied and refilled
    // from the save.
    backlog = {};
    for (const save::BacklogLine& line : resume.backlog)
        backlog.push(line.first, line.second);
    if (resume.bgm)
        quiet.audio.play_music(*resume.bgm);
    else
        quiet.audio.stop_music();
    // Set by hand, as the pause and duel states above do not go through the step code that sets
    // it; a later background may then cross-fade.
    blocked_once = true;
}

}  // namespace kestrel::game
