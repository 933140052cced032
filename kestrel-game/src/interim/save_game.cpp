// INTERIM: the stand-in save text of kestrel/game/interim/save_game.hpp. Goes with that header.

#include "kestrel/game/interim/save_game.hpp"

#include <array>

#include "kestrel/json/record.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::campaign {

// The campaign's saved form as this stand-in writes it: every field under its own name.
constexpr auto describe(read::Tag<Growth>) {
    using read::field;
    // The keys are the saved names; the member is class_ because class is a C++ keyword. Being in
    // the type's own namespace lets argument-dependent lookup find this function through its Tag.
    return read::record("Growth", read::lenient, field("levels", &Growth::levels, read::defaulted),
                        field("class", &Growth::class_, read::optional));
}

constexpr auto describe(read::Tag<OfficerState>) {
    using read::defaulted;
    using read::field;
    using S = OfficerState;
    // These keys are shared by writing and reading, so renaming one here changes both directions
    // and leaves older text with the former key.
    return read::record("OfficerState", read::lenient, field("id", &S::id), field("class", &S::class_),
                        field("level", &S::level), field("exp", &S::exp, defaulted), field("str", &S::str),
                        field("int", &S::int_), field("lead", &S::lead), field("equip", &S::equip, defaulted),
                        field("away", &S::away, defaulted));
}

constexpr auto describe(read::Tag<CampaignState>) {
    using read::defaulted;
    using read::field;
    using S = CampaignState;
    // Reached through SaveText's campaign field; the roster and pending growth data are part of
    // the same JSON tree.
    return read::record(
        "CampaignState", read::lenient, field("node", &S::node), field("roster", &S::roster),
        field("inventory", &S::inventory, defaulted), field("gold", &S::gold, defaulted),
        field("flags", &S::flags, defaulted), field("deployed", &S::deployed, defaulted),
        field("battles_won", &S::battles_won, defaulted), field("play_seconds", &S::play_seconds, defaulted),
        field("pending_growth", &S::pending_growth, defaulted),
        field("difficulty", &S::difficulty, defaulted), field("free_edit", &S::free_edit, defaulted),
        field("extended_rules", &S::extended_rules, defaulted));
}

}  // namespace kestrel::campaign

namespace kestrel::save {
namespace {

// Indexed by version - 2, so a new entry also needs the version bound in to_json to move.
constexpr std::array<std::string_view, 3> kNeeds{"장면 도중 저장", "합류 전 무장의 성장",
                                                 "새 게임 선택 기능(난이도·조정·확장)"};

// The part of the record the stand-in text keeps.
struct SaveText {
    // The members are filled by position in to_json, so their order must match that initializer.
    std::uint32_t version = 0;
    std::string pack_id;
    std::string pack_version;
    std::string label;
    std::uint64_t saved_at = 0;
    campaign::CampaignState campaign;
    std::vector<std::string> pending_scenes;
};

constexpr auto describe(read::Tag<SaveText>) {
    using read::defaulted;
    using read::field;
    return read::record("SaveGame", read::lenient, field("version", &SaveText::version),
                        field("pack_id", &SaveText::pack_id), field("pack_version", &SaveText::pack_version),
                        field("label", &SaveText::label), field("saved_at", &SaveText::saved_at, defaulted),
                        field("campaign", &SaveText::campaign),
                        field("pending_scenes", &SaveText::pending_scenes, defaulted));
}

// Reads the version alone, before the full record, so that text from a newer format is recognized
// even if its other fields no longer fit. A non-object, or a missing, negative or non-integer
// version, gives nullopt and leaves the verdict to the full read.
std::optional<std::uint32_t> stated_version(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find("version");
    if (it == value.end()) return std::nullopt;
    if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(it->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::string SaveGame::to_json() const {
    json::Value value =
        json::to_value(SaveText{version, pack_id, pack_version, label, saved_at, campaign, pending_scenes});
    // Both keys are always written as null, and SaveText has no members for them, so neither part
    // passes through this text.
    value["battle"] = nullptr;
    value["scene"] = nullptr;
    // Versions 2 to 4 pick entries 0 to 2; other versions get no needs key. The text is for a
    // reader of a lower version, which from_json passes on in its Newer error.
    if (version >= 2 && version <= 4) value["needs"] = std::string(kNeeds[version - 2]);
    return json::write_compact(value);
}

// Checks in a fixed order: syntax, version, record fields, then pack. The first failure decides
// the error, so a newer save from another pack is reported as newer.
std::expected<SaveGame, SaveError> SaveGame::from_json(std::string_view text, std::string_view pack_id) {
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(SaveError{SaveError::Corrupt{parsed.error().text()}});
    if (const auto version = stated_version(*parsed); version && *version > kSaveVersion) {
        SaveError::Newer newer{std::nullopt, *version, kSaveVersion};
        // The hint is optional: if it is absent or not a string, the error carries just the two
        // versions.
        if (const auto needs = parsed->find("needs"); needs != parsed->end() && needs->is_string())
            newer.needs = needs->get<std::string>();
        return std::unexpected(SaveError{std::move(newer)});
    }
    auto read = json::read<SaveText>(*parsed);
    if (!read) return std::unexpected(SaveError{SaveError::Corrupt{read.error().text()}});
    // The pack is compared before the fields are moved out, as the error still needs the saved id.
    if (read->pack_id != pack_id)
        return std::unexpected(SaveError{SaveError::OtherPack{read->pack_id, std::string(pack_id)}});
    SaveGame save;
    save.version = read->version;
    save.pack_id = std::move(read->pack_id);
    save.pack_version = std::move(read->pack_version);
    save.label = std::move(read->label);
    save.saved_at = read->saved_at;
    save.campaign = std::move(read->campaign);
    save.pending_scenes = std::move(read->pending_scenes);
    return save;
}

// Returns the first reason why the saved scene cannot continue in this pack, or nullopt if it can.
// A save without a scene has nothing to check here.
std::optional<ResumeProblem> check_resume_pack(const SaveGame& save, const load::LoadedPack& pack) {
    if (!save.scene) return std::nullopt;
    const SceneResume& scene = *save.scene;
    const std::string& id = scene.runner.scene;
    const auto compiled = pack.scenes.find(id);
    if (save.pack_version != pack.manifest.version) {
        // A different pack version is accepted if this scene's commands still serialize to the
        // saved fingerprint. A missing fingerprint or scene counts as changed. With equal versions
        // the fingerprint is not consulted.
        const bool unchanged = scene.fingerprint && compiled != pack.scenes.end() &&
                               script::serialize_scene_commands(compiled->second) == *scene.fingerprint;
        if (!unchanged)
            return ResumeProblem{ResumeProblem::PackChanged{save.pack_version, pack.manifest.version}};
    }
    if (compiled == pack.scenes.end()) return ResumeProblem{ResumeProblem::SceneChanged{id}};
    // A position equal to the command count is accepted as the end of the scene: with 10 commands,
    // 10 passes and 11 does not.
    if (scene.runner.pc > compiled->second.commands.size())
        return ResumeProblem{ResumeProblem::SceneChanged{id}};
    // The runner's pending choice and the saved choice must be both present or both absent.
    if (scene.runner.pending_choice.has_value() != scene.choice.has_value())
        return ResumeProblem{ResumeProblem::SceneChanged{id}};

    // May be null if the pack lacks the saved node. The overlay case ignores it; the others then
    // end in a mismatch.
    const variant::Node* node = pack.campaign.node_by_id(save.campaign.node);
    const ResumeProblem mismatch{ResumeProblem::NodeMismatch{save.campaign.node}};
    // An overlay needs a battle beneath it, while the other kinds must not have one.
    if (std::holds_alternative<SceneKind::Overlay>(scene.kind.value)) {
        if (save.battle) return std::nullopt;
        return ResumeProblem{ResumeProblem::OverlayWithoutBattle{}};
    }
    if (save.battle) return ResumeProblem{ResumeProblem::SceneWithBattle{}};
    // The campaign must stand on a drama node that plays this very scene; another node type or
    // scene id is a mismatch.
    if (std::holds_alternative<SceneKind::Node>(scene.kind.value)) {
        const auto* drama = node ? std::get_if<variant::Node::Drama>(&node->value) : nullptr;
        if (drama && drama->scene == id) return std::nullopt;
        return mismatch;
    }
    // Every kind not handled above lands here and is held to an ending node, so a new kind needs
    // its own branch before this.
    const auto* ending = node ? std::get_if<variant::Node::Ending>(&node->value) : nullptr;
    if (ending && ending->scene == id) return std::nullopt;
    return mismatch;
}

}  // namespace kestrel::save
