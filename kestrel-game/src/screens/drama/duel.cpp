/*
 * Stages a duel between two fighters as a queue of precomputed frames. An act is turned into
 * frames up front and appended to one queue shared by both fighters; update takes them off at a
 * fixed pace and copies them into the fighters, and draw shows the fighters as last applied. An
 * act plans from the applied positions, not from frames still queued, so the queue has to be
 * played out or flushed before the next act.
 */
#include "kestrel/game/screens/drama/duel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::drama {
namespace {

using Kind = script::DuelAct::Kind;

constexpr platform::Color kStageFill{0.165f, 0.227f, 0.133f, 1};
constexpr platform::Color kPlateText{0.957f, 0.945f, 0.894f, 1};
constexpr platform::Color kPlateShadow{0, 0, 0, 0.7f};

bool on_stage(std::int32_t pos) {
    return pos >= kDuelMinPos && pos <= kDuelMaxPos;
}

// The walking cycle runs through poses 1 to 3.
std::uint8_t walk_pose(std::size_t i) {
    return static_cast<std::uint8_t>(i % 3 + 1);
}

// The offstage flag is worked out afresh from each frame's position, so a fighter who walks back
// in becomes visible again.
void apply_frame(DuelFighter& fighter, const DuelFrame& frame) {
    fighter.pos = frame.pos;
    fighter.pose = frame.pose;
    fighter.turned = frame.turned;
    fighter.offstage = !on_stage(frame.pos);
}

std::string officer_name(const load::LoadedPack* pack, const std::string& id) {
    if (pack != nullptr)
        if (const auto it = pack->officers.find(id); it != pack->officers.end()) return it->second.name;
    return id;
}

}  // namespace

DuelView DuelView::create(std::string left, std::string right, std::optional<std::string> background) {
    DuelView view;
    view.fighters[0].officer = std::move(left);
    view.fighters[0].pos = kDuelHomeLeft;
    view.fighters[1].officer = std::move(right);
    view.fighters[1].pos = kDuelHomeRight;
    view.background = std::move(background);
    return view;
}

// Queues the act's frames and returns the sound cue to play with it, empty for a kind outside the
// switch.
std::string_view DuelView::act(script::DuelSide side, script::DuelAct act) {
    const std::uint8_t index = side == script::DuelSide::Left ? 0 : 1;
    // The direction towards the opponent's side, so that one formula serves both fighters.
    const std::int32_t f = index == 0 ? 1 : -1;
    std::int32_t d = fighters[index].pos;
    const std::int32_t e = fighters[1 - index].pos;
    const auto push = [&](std::int32_t pos, std::uint8_t pose, bool turned) {
        frames.emplace_back(index, DuelFrame{pos, pose, turned});
    };
    switch (act.kind) {
        case Kind::Charge: {
            // Walks until four units from the opponent: with the left fighter at 2 and the right
            // at 20, the left one stops at 16, or the right one at 6. A fighter already that close
            // takes no step.
            for (std::size_t i = 0; f * (e - 4 * f - d) > 0; ++i) {
                d += f;
                push(d, walk_pose(i), false);
            }
            push(d, kPoseStand, false);
            return "step";
        }
        case Kind::Strike: {
            // Pose numbers are cells of a byte-indexed sheet: the one after 255 wraps to 0.
            const auto next = static_cast<std::uint8_t>(act.frame + 1);
            for (std::uint8_t pose : {act.frame, next, next, kPoseStand})
                push(d, pose, false);
            return "hit_heavy";
        }
        case Kind::Fall: {
            // No standing frame follows, so the fighter keeps the last fallen pose until another
            // act of his.
            for (std::uint8_t pose : {kPoseFall, kPoseFall, static_cast<std::uint8_t>(kPoseFall + 1)})
                push(d, pose, false);
            return "retreat";
        }
        case Kind::Flee: {
            // The last frame lies one unit beyond the edge, and applying it is what hides the
            // fighter. Someone already off the stage gets no frames.
            for (std::size_t i = 0; on_stage(d); ++i) {
                d -= f;
                push(d, walk_pose(i), true);
            }
            return "step";
        }
        case Kind::Back: {
            const std::int32_t home = index == 0 ? kDuelHomeLeft : kDuelHomeRight;
            const std::int32_t way = home > d ? 1 : (home < d ? -1 : 0);
            // He turns only when home lies away from the opponent's side: a left fighter at 10
            // with home 2 walks back turned, while one who fled past the left edge walks in facing
            // forward.
            const bool turned = way == -f;
            for (std::size_t i = 0; d != home; ++i) {
                d += way;
                push(d, walk_pose(i), turned);
            }
            push(home, kPoseStand, false);
            return "step";
        }
    }
    return {};
}

void DuelView::update(float dt, bool all_at_once) {
    if (all_at_once) {
        for (const auto& [side, frame] : frames)
            apply_frame(fighters[side], frame);
        frames.clear();
        return;
    }
    timer += dt;
    // Time left over is kept, so a long dt catches up: if a frame lasted 0.1 s, 0.25 s would apply
    // two and carry 0.05 s.
    while (timer >= kDuelFrameSeconds && !frames.empty()) {
        const auto [side, frame] = frames.front();
        frames.pop_front();
        apply_frame(fighters[side], frame);
        timer -= kDuelFrameSeconds;
    }
    // Drops the remainder so that idle time does not rush the next act's first frames.
    if (frames.empty()) timer = 0;
}

void DuelView::draw(gfx::PictureContext& cx, gfx::Rect area) const {
    // The negated tests turn away NaN as well as zero and negative sizes.
    if (!(area.w > 0) || !(area.h > 0)) return;
    platform::Renderer& r = cx.gfx.renderer();
    float s = std::min(area.w / kDuelStageW, area.h / kDuelStageH);
    // From full size up, only whole multiples are used: a fit of 2.7 draws at 2, while 0.6 stays
    // 0.6.
    if (s >= 1) s = std::floor(s);
    const float stage_w = kDuelStageW * s;
    const float stage_h = kDuelStageH * s;
    const float sx = std::round((area.w - stage_w) / 2 + area.x);
    const float sy = std::round((area.h - stage_h) / 2 + area.y);
    const gfx::Rect stage{sx, sy, stage_w, stage_h};

    const assets::TextureAnswer bg = background ? cx.pictures.texture(fmt::format("duel/{}", *background))
                                                : assets::TextureAnswer{assets::AssetState::Failed, nullptr};
    if (bg.state == assets::AssetState::Ready && bg.texture)
        r.draw_texture(*bg.texture, stage, std::nullopt, platform::Flip::None, platform::kWhite);
    else
        r.fill_rect(stage, kStageFill);

    const float cell = kDuelCell * s;
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        const DuelFighter& fighter = fighters[i];
        if (fighter.offstage) continue;
        // Falls back to the sheet of the fighter's side when his own is not ready; with neither he
        // is left out of this draw.
        assets::TextureAnswer sheet = cx.pictures.texture(fmt::format("duel/{}", fighter.officer));
        if (sheet.state != assets::AssetState::Ready || !sheet.texture)
            sheet = cx.pictures.texture(i == 0 ? "duel/left" : "duel/right");
        if (sheet.state != assets::AssetState::Ready || !sheet.texture) continue;
        const float top = std::round(sy + 48 * s);
        const float px =
            std::round(static_cast<float>(fighter.pos) * kDuelUnit * s + sx - cell / 2 + kDuelUnit * s);
        const float cut_left = std::max(sx - px, 0.0f);
        const float cut_right = std::max(px + cell - (sx + stage_w), 0.0f);
        const float width = cell - cut_left - cut_right;
        if (!(width > 0)) continue;
        // The sheets face right: the left fighter is mirrored when he turns away, the right one unless.
        const bool mirrored = i == 0 ? fighter.turned : !fighter.turned;
        // A mirrored cell swaps its sides, so what is cut on the screen's left comes off the right
        // of the source. At scale 2 a cut of 10 screen pixels is 5 sheet pixels.
        const float src_left = (mirrored ? cut_right : cut_left) / s;
        const float src_right = (mirrored ? cut_left : cut_right) / s;
        const gfx::Rect source{static_cast<float>(fighter.pose) * kDuelCell + src_left, 0,
                               kDuelCell - src_left - src_right, kDuelCell};
        r.draw_texture(*sheet.texture, {px + cut_left, top, width, cell}, source,
                       mirrored ? platform::Flip::Horizontal : platform::Flip::None, platform::kWhite);
    }

    const float plate_w = std::round(std::max(stage_w / 4, 24.0f));
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        const DuelFighter& fighter = fighters[i];
        if (fighter.offstage) continue;
        const float x = i == 0 ? sx + 4 : sx + stage_w - 4 - plate_w;
        ui::draw_panel(r, {x, sy + 4, plate_w, 14}, true, 0.85f);
        const std::string name = cx.gfx.truncate_text(officer_name(cx.pack, fighter.officer),
                                                      gfx::FontKind::Small, 1, plate_w - 6);
        cx.gfx.draw_text_aligned(name, x, sy + 6, plate_w, gfx::Align::Center,
                                 {kPlateShadow, kPlateText, gfx::FontKind::Small, 1});
    }
}

// Lists the keys draw may ask for, the fallback sheets included, so the two must change together.
std::vector<std::string> duel_texture_keys(const DuelView& view) {
    std::vector<std::string> keys{fmt::format("duel/{}", view.fighters[0].officer),
                                  fmt::format("duel/{}", view.fighters[1].officer), "duel/left",
                                  "duel/right"};
    if (view.background) keys.push_back(fmt::format("duel/{}", *view.background));
    return keys;
}

}  // namespace kestrel::game::drama
