#pragma once

// INTERIM: a stand-in for kestrel-core's save-game record, which is not there yet. It declares the record
// with its parts and the narrow interface the shell calls: `SaveGame::to_json`, `SaveGame::from_json` and
// `check_resume_pack`. The shell uses nothing else of it, so the core's record replaces this header (and
// src/interim/save_game.cpp) with a change of include.
//
// Until then the stored text keeps the record's own fields and the campaign; a battle, a paused scene and
// a replay are written as absent and read back as none.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/script/runner.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::save {

// The highest record version this program reads.
inline constexpr std::uint32_t kSaveVersion = 4;

// Where a paused scene was started from.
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

struct SceneKind {
    using Node = scene_kind::Node;
    using Ending = scene_kind::Ending;
    using Overlay = scene_kind::Overlay;
    std::variant<Node, Ending, Overlay> value;
    bool operator==(const SceneKind&) const = default;
};

// The timed effect a paused scene was running.
namespace playing {
struct Wait {
    std::uint32_t ms = 0;
    bool operator==(const Wait&) const = default;
};
struct Fade {
    std::uint16_t permille = 0;
    bool operator==(const Fade&) const = default;
};
struct DuelAct {
    bool operator==(const DuelAct&) const = default;
};
}  // namespace playing

struct Playing {
    using Wait = playing::Wait;
    using Fade = playing::Fade;
    using DuelAct = playing::DuelAct;
    std::variant<Wait, Fade, DuelAct> value;
    bool operator==(const Playing&) const = default;
};

struct BacklogLine {
    std::optional<std::string> speaker;
    std::string text;
    bool operator==(const BacklogLine&) const = default;
};

// A drama scene paused inside a save.
struct SceneResume {
    SceneKind kind;
    script::DramaRunner runner;
    std::vector<script::Step> stage;
    std::optional<script::Step> shown;
    std::optional<script::Step> last_text;
    std::optional<std::vector<std::string>> choice;
    std::optional<std::string> bgm;
    std::map<std::string, std::string, std::less<>> terrain;  // officer id to terrain id
    std::vector<BacklogLine> backlog;
    std::optional<std::string> fingerprint;
    std::optional<Playing> playing;

    bool operator==(const SceneResume&) const = default;
};

// The battle before a stretch of commands and every event since.
struct BattleReplay {
    battle::BattleState before;
    std::vector<battle::BattleEvent> events;

    bool operator==(const BattleReplay&) const = default;
};

namespace save_error {
struct Corrupt {
    std::string message;
    bool operator==(const Corrupt&) const = default;
};
struct Newer {
    std::optional<std::string> needs;
    std::uint32_t version = 0;
    std::uint32_t supported = kSaveVersion;
    bool operator==(const Newer&) const = default;
};
struct OtherPack {
    std::string saved;
    std::string current;
    bool operator==(const OtherPack&) const = default;
};
}  // namespace save_error

// Why a save text was refused.
struct SaveError {
    using Corrupt = save_error::Corrupt;
    using Newer = save_error::Newer;
    using OtherPack = save_error::OtherPack;
    std::variant<Corrupt, Newer, OtherPack> value;
    bool operator==(const SaveError&) const = default;
};

namespace resume_problem {
struct PackChanged {
    std::string saved;
    std::string current;
    bool operator==(const PackChanged&) const = default;
};
struct SceneChanged {
    std::string scene;
    bool operator==(const SceneChanged&) const = default;
};
struct NodeMismatch {
    std::string node;
    bool operator==(const NodeMismatch&) const = default;
};
struct OverlayWithoutBattle {
    bool operator==(const OverlayWithoutBattle&) const = default;
};
struct SceneWithBattle {
    bool operator==(const SceneWithBattle&) const = default;
};
}  // namespace resume_problem

// Why a save with a paused scene cannot go on with the loaded pack.
struct ResumeProblem {
    using PackChanged = resume_problem::PackChanged;
    using SceneChanged = resume_problem::SceneChanged;
    using NodeMismatch = resume_problem::NodeMismatch;
    using OverlayWithoutBattle = resume_problem::OverlayWithoutBattle;
    using SceneWithBattle = resume_problem::SceneWithBattle;
    std::variant<PackChanged, SceneChanged, NodeMismatch, OverlayWithoutBattle, SceneWithBattle> value;
    bool operator==(const ResumeProblem&) const = default;
};

struct SaveGame {
    std::uint32_t version = 1;
    std::string pack_id;
    std::string pack_version;
    std::string label;
    std::uint64_t saved_at = 0;  // Unix seconds; 0: unknown
    campaign::CampaignState campaign;
    std::optional<battle::BattleState> battle;
    std::optional<SceneResume> scene;
    std::vector<std::string> pending_scenes;
    std::optional<BattleReplay> battle_replay;

    // Compact JSON text on one line. Never fails.
    [[nodiscard]] std::string to_json() const;
    // A syntax error or a record that does not read is Corrupt, a version above 4 Newer (tested before
    // the rest is read), a record of another pack OtherPack.
    [[nodiscard]] static std::expected<SaveGame, SaveError> from_json(std::string_view text,
                                                                      std::string_view pack_id);

    bool operator==(const SaveGame&) const = default;
};

// None when the save can go on with the pack; a save without a paused scene always can.
[[nodiscard]] std::optional<ResumeProblem> check_resume_pack(const SaveGame& save,
                                                             const load::LoadedPack& pack);

}  // namespace kestrel::save
