#pragma once

// A drama scene paused inside a save: the runner's place in the scene's commands and what the drama
// screen showed, so that loading the save rebuilds the same screen. The drama screen fills and applies it;
// the record only holds it and gives its saved form.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/drama/runner.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::save {

namespace scene_kind {
// The scene of the campaign's current drama node.
struct Node {
    bool operator==(const Node&) const = default;
};
// The scene of the campaign's current ending node, with that node's title.
struct Ending {
    std::string title;
    bool operator==(const Ending&) const = default;
};
// A scene raised inside a battle, drawn over the battle screen.
struct Overlay {
    bool operator==(const Overlay&) const = default;
};
}  // namespace scene_kind

// Where the scene was started from.
struct SceneKind {
    using Node = scene_kind::Node;
    using Ending = scene_kind::Ending;
    using Overlay = scene_kind::Overlay;

    std::variant<Node, Ending, Overlay> value;

    bool operator==(const SceneKind&) const = default;
};

constexpr auto describe(read::Tag<SceneKind>) {
    using read::alternative;
    return read::tagged(
        "SceneKind", "kind", &SceneKind::value,  //
        alternative<SceneKind::Node>("node", "Node"),
        alternative<SceneKind::Ending>("ending", "Ending", read::field("title", &SceneKind::Ending::title)),
        alternative<SceneKind::Overlay>("overlay", "Overlay"));
}

namespace playing {
// A timed pause with `ms` milliseconds left; 0 restores no pause.
struct Wait {
    std::uint32_t ms = 0;
    bool operator==(const Wait&) const = default;
};
// A fade at `permille` thousandths of its course; more than 1000 resumes at its end.
struct Fade {
    std::uint16_t permille = 0;
    bool operator==(const Fade&) const = default;
};
// A duel move being animated: the last step of the stage, when it is a duel act, is animated again.
struct DuelAct {
    bool operator==(const DuelAct&) const = default;
};
}  // namespace playing

// The timed effect that was running when the scene was saved.
struct Playing {
    using Wait = playing::Wait;
    using Fade = playing::Fade;
    using DuelAct = playing::DuelAct;

    std::variant<Wait, Fade, DuelAct> value;

    bool operator==(const Playing&) const = default;
};

constexpr auto describe(read::Tag<Playing>) {
    using read::alternative;
    using read::field;
    return read::tagged(
        "Playing", "type", &Playing::value,  //
        alternative<Playing::Wait>("wait", "Wait", field("ms", &Playing::Wait::ms)),
        alternative<Playing::Fade>("fade", "Fade", field("permille", &Playing::Fade::permille)),
        alternative<Playing::DuelAct>("duel_act", "DuelAct"));
}

// A recent line: its speaker (none for narration, titles and notices) and its text.
using BacklogLine = std::pair<std::optional<std::string>, std::string>;

struct SceneResume {
    SceneKind kind;
    drama::DramaRunner runner;
    std::vector<drama::Step> stage;                  // the steps that built the picture, in the order played
    std::optional<drama::Step> shown;                // the text-like step the screen was waiting on
    std::optional<drama::Step> last_text;            // the last narration or line still on screen
    std::optional<std::vector<std::string>> choice;  // the option texts on screen
    std::optional<std::string> bgm;                  // none: no music
    std::map<std::string, std::string, std::less<>> terrain;  // terrain id by officer id
    std::vector<BacklogLine> backlog;                         // oldest first
    std::optional<std::string> fingerprint;  // of the pack's scene when saved; none when the pack had none
    std::optional<Playing> playing;

    bool operator==(const SceneResume&) const = default;
};

// Saves of earlier versions, and the array form, may stop after `runner`: the rest reads as empty.
constexpr auto describe(read::Tag<SceneResume>) {
    using read::defaulted;
    using read::field;
    using S = SceneResume;
    return read::record("SceneResume", read::lenient,  //
                        field("kind", &S::kind), field("runner", &S::runner),
                        field("stage", &S::stage, defaulted), field("shown", &S::shown, defaulted),
                        field("last_text", &S::last_text, defaulted), field("choice", &S::choice, defaulted),
                        field("bgm", &S::bgm, defaulted), field("terrain", &S::terrain, defaulted),
                        field("backlog", &S::backlog, defaulted),
                        field("fingerprint", &S::fingerprint, defaulted).with(read::omit_when_none),
                        field("playing", &S::playing, defaulted).with(read::omit_when_none));
}

// The compact JSON text of a paused scene, keys in byte order.
std::string scene_to_json(const SceneResume& scene);

// Reads a paused scene from its JSON text; the error is the reader's one message.
[[nodiscard]] std::expected<SceneResume, std::string> scene_from_json(std::string_view text);

}  // namespace kestrel::save
