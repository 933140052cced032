#include <algorithm>
#include <variant>

#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/save/save_game.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace kestrel::save {

namespace {

// A changed pack leaves the scene resumable only when its commands are provably the same.
bool scene_unchanged(const SceneResume& scene, const load::LoadedPack& pack) {
    if (!scene.fingerprint) return false;
    const auto it = pack.scenes.find(scene.runner.scene);
    return it != pack.scenes.end() && script::serialize_scene_commands(it->second) == *scene.fingerprint;
}

// Whether the campaign's current node plays the scene of this kind.
bool node_plays(const variant::Node* node, const SceneKind& kind, const std::string& scene) {
    if (node == nullptr) return false;
    if (std::holds_alternative<SceneKind::Node>(kind.value)) {
        const auto* drama = std::get_if<variant::Node::Drama>(&node->value);
        return drama != nullptr && drama->scene == scene;
    }
    const auto* ending = std::get_if<variant::Node::Ending>(&node->value);
    return ending != nullptr && ending->scene && *ending->scene == scene;
}

// A paused choice can be answered only when it has an option, one label per option text on screen, and
// every label is one the scene has: otherwise the scene could neither go on nor end.
bool choice_answerable(const std::vector<std::string>& labels, const std::vector<std::string>& texts,
                       const script::CompiledScene& scene) {
    if (labels.empty() || labels.size() != texts.size()) return false;
    return std::ranges::all_of(labels,
                               [&](const std::string& label) { return scene.labels.contains(label); });
}

}  // namespace

std::optional<ResumeProblem> check_resume_pack(const SaveGame& game, const load::LoadedPack& pack) {
    if (!game.scene) return std::nullopt;
    const SceneResume& scene = *game.scene;
    const std::string& id = scene.runner.scene;
    if (game.pack_version != pack.manifest.version && !scene_unchanged(scene, pack)) {
        return ResumeProblem{ResumeProblem::PackChanged{game.pack_version, pack.manifest.version}};
    }
    const auto compiled = pack.scenes.find(id);
    if (compiled == pack.scenes.end()) return ResumeProblem{ResumeProblem::SceneChanged{id}};
    // A place equal to the command count is the scene's end, which resumes as finished.
    if (scene.runner.pc > compiled->second.commands.size())
        return ResumeProblem{ResumeProblem::SceneChanged{id}};
    if (scene.runner.pending_choice.has_value() != scene.choice.has_value()) {
        return ResumeProblem{ResumeProblem::SceneChanged{id}};
    }
    if (scene.runner.pending_choice &&
        !choice_answerable(*scene.runner.pending_choice, *scene.choice, compiled->second))
        return ResumeProblem{ResumeProblem::SceneChanged{id}};
    if (std::holds_alternative<SceneKind::Overlay>(scene.kind.value)) {
        if (game.battle) return std::nullopt;
        return ResumeProblem{ResumeProblem::OverlayWithoutBattle{}};
    }
    if (game.battle) return ResumeProblem{ResumeProblem::SceneWithBattle{}};
    if (node_plays(pack.campaign.node_by_id(game.campaign.node), scene.kind, id)) return std::nullopt;
    return ResumeProblem{ResumeProblem::NodeMismatch{game.campaign.node}};
}

}  // namespace kestrel::save
