#pragma once

// The one document that keeps a player's progress: the campaign, the battle in progress with the replay
// of its recent events, a paused scene, the scenes a battle has queued, and what it takes to refuse a
// record that does not fit (its format version and the pack it was made with). The save slots store its
// JSON text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/battle/replay.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/save/scene.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::save {

// The newest format this program writes and the newest it reads; every version from 0 up reads alike.
inline constexpr std::uint32_t kSaveVersion = 4;

// What an older program lacks to read a record of this version, written beside it as "needs"; none for
// the versions that need no note.
constexpr std::optional<std::string_view> version_note(std::uint32_t version) {
    switch (version) {
        case 2:
            return "장면 도중 저장";
        case 3:
            return "합류 전 무장의 성장";
        case 4:
            return "새 게임 선택 기능(난이도·조정·확장)";
        default:
            return std::nullopt;
    }
}

namespace save_error {
// What of a corrupt record could not be read: its text is not JSON, its fields are not those of a save
// record, its battle does not hold together, or it is too large to read.
enum class Damage : std::uint8_t { Text = 0, Fields = 1, Battle = 2, Size = 3 };

// Not JSON, or not a save record; the reader's message, and the kind of damage the player is told of.
struct Corrupt {
    std::string message;
    Damage damage = Damage::Fields;
    bool operator==(const Corrupt&) const = default;
};
// Made by a newer program: its version, its note when it had one as a text, and ours.
struct Newer {
    std::optional<std::string> needs;
    std::uint32_t version = 0;
    std::uint32_t supported = kSaveVersion;
    bool operator==(const Newer&) const = default;
};
// Made with another pack: its id and the current one.
struct OtherPack {
    std::string saved;
    std::string current;
    bool operator==(const OtherPack&) const = default;
};
}  // namespace save_error

struct SaveError {
    using Corrupt = save_error::Corrupt;
    using Newer = save_error::Newer;
    using OtherPack = save_error::OtherPack;

    std::variant<Corrupt, Newer, OtherPack> value;

    bool operator==(const SaveError&) const = default;
};

// What is being played in the campaign when a record is made.
struct SavedPlay {
    std::optional<battle::BattleState> battle;
    std::optional<SceneResume> scene;
    std::vector<std::string> pending_scenes;
    std::optional<battle::BattleReplay> battle_replay;
};

struct SaveGame {
    std::uint32_t version = 0;  // the lowest format version whose reader understands all of it
    std::string pack_id;
    std::string pack_version;
    std::string label;           // where the campaign stood, for the slot list
    std::uint64_t saved_at = 0;  // seconds since 1970-01-01 00:00:00 UTC
    campaign::CampaignState campaign;
    std::optional<battle::BattleState> battle;
    std::optional<SceneResume> scene;
    std::vector<std::string> pending_scenes;  // queued by the battle and not started, in queue order
    // The battle as it stood before the events being replayed, and those events; `battle` holds the
    // state after them.
    std::optional<battle::BattleReplay> battle_replay;

    // The record of the campaign and of what is played in it, made with `pack`, with the version its
    // content needs; the label and the time of saving are the caller's to fill in. Every record the
    // program writes is made here, so none carries a version its content does not need.
    static SaveGame capture(const load::LoadedPack& pack, campaign::CampaignState campaign,
                            SavedPlay play = {});

    // The lowest version that covers what the record holds: 4 with new-game options away from their
    // defaults, else 3 with growth pending for officers not yet joined, else 2 with a paused or queued
    // scene, else 1.
    std::uint32_t content_version() const;

    // The compact JSON text, with the version's note as "needs". Never fails.
    std::string to_json() const;

    // Reads a save text made with the pack `current_pack_id`. The tests run in a fixed order: the JSON
    // syntax (Corrupt), the version (Newer, before anything else of the record is read), the record
    // and whether its battle holds together (Corrupt), the pack (OtherPack).
    [[nodiscard]] static std::expected<SaveGame, SaveError> from_json(std::string_view text,
                                                                      std::string_view current_pack_id);

    bool operator==(const SaveGame&) const = default;
};

// The array form must hold the fields up to `campaign`; older saves lack the later ones.
constexpr auto describe(read::Tag<SaveGame>) {
    using read::defaulted;
    using read::field;
    return read::record(
        "SaveGame", read::lenient,  //
        field("version", &SaveGame::version), field("pack_id", &SaveGame::pack_id),
        field("pack_version", &SaveGame::pack_version), field("label", &SaveGame::label),
        field("saved_at", &SaveGame::saved_at, defaulted), field("campaign", &SaveGame::campaign),
        field("battle", &SaveGame::battle, defaulted), field("scene", &SaveGame::scene, defaulted),
        field("pending_scenes", &SaveGame::pending_scenes, defaulted),
        field("battle_replay", &SaveGame::battle_replay, defaulted).with(read::omit_when_none));
}

namespace resume_problem {
// The pack's version differs from the record's and the paused scene may have changed with it.
struct PackChanged {
    std::string saved;
    std::string current;
    bool operator==(const PackChanged&) const = default;
};
// The scene is gone, or the saved place or choice no longer fits its commands.
struct SceneChanged {
    std::string scene;
    bool operator==(const SceneChanged&) const = default;
};
// A node or ending scene that the campaign's current node does not play.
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

struct ResumeProblem {
    using PackChanged = resume_problem::PackChanged;
    using SceneChanged = resume_problem::SceneChanged;
    using NodeMismatch = resume_problem::NodeMismatch;
    using OverlayWithoutBattle = resume_problem::OverlayWithoutBattle;
    using SceneWithBattle = resume_problem::SceneWithBattle;

    std::variant<PackChanged, SceneChanged, NodeMismatch, OverlayWithoutBattle, SceneWithBattle> value;

    bool operator==(const ResumeProblem&) const = default;
};

// Whether the record's paused scene can be resumed with this pack: none when it can (or when the record
// holds no scene), else the first problem found. Every path that resumes a loaded record asks first.
[[nodiscard]] std::optional<ResumeProblem> check_resume_pack(const SaveGame& game,
                                                             const load::LoadedPack& pack);

}  // namespace kestrel::save
