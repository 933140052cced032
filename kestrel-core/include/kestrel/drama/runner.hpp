#pragma once

// Plays one compiled scene for the drama screen: each call of `advance` runs commands until one gives
// the screen something to show, play or wait for. Commands about the army (flags, gold, items, joins,
// departures, levels, classes) change the campaign state on the way, through the same operations the
// camp uses. The runner names its scene by id and finds it in the pack at every call, so it holds no
// reference into the pack and can be saved with a paused scene.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/campaign/error.hpp"
#include "kestrel/script/stage.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::campaign {
struct CampaignState;
}

namespace kestrel::drama {

using script::DuelAct;
using script::DuelSide;
using script::Slot;

// The payloads of the steps, one struct per kind.
namespace step {

// None clears the background.
struct Background {
    std::optional<std::string> key;
    bool operator==(const Background&) const = default;
};
struct Picture {
    std::optional<std::string> key;
    bool operator==(const Picture&) const = default;
};
// None stops the music.
struct Music {
    std::optional<std::string> track;
    bool operator==(const Music&) const = default;
};
struct Sound {
    std::string key;
    bool operator==(const Sound&) const = default;
};
struct Show {
    std::string portrait;
    Slot slot = Slot::Left;
    bool operator==(const Show&) const = default;
};
// None hides every slot.
struct Hide {
    std::optional<Slot> slot;
    bool operator==(const Hide&) const = default;
};
struct Wait {
    std::uint32_t ms = 0;
    bool operator==(const Wait&) const = default;
};
struct FadeOut {
    bool operator==(const FadeOut&) const = default;
};
struct FadeIn {
    bool operator==(const FadeIn&) const = default;
};
struct Title {
    std::string text;
    bool operator==(const Title&) const = default;
};
struct Narration {
    std::string text;
    bool operator==(const Narration&) const = default;
};
// A speaker the pack knows as an officer is shown by his name, with his portrait.
struct Line {
    std::string speaker;
    std::optional<std::string> portrait;
    std::string text;
    bool operator==(const Line&) const = default;
};
// The option texts; the runner keeps their labels until `choose`.
struct Choice {
    std::vector<std::string> options;
    bool operator==(const Choice&) const = default;
};
struct Joined {
    std::string officer;  // id
    std::string name;
    bool returned = false;  // he was in the roster, away, before
    bool operator==(const Joined&) const = default;
};
// `gold` is the change actually made, after the cap: it may be 0 or negative.
struct Received {
    std::int64_t gold = 0;
    std::optional<std::string> item;
    bool operator==(const Received&) const = default;
};
struct Duel {
    std::string left;
    std::string right;
    std::optional<std::string> bg;
    bool operator==(const Duel&) const = default;
};
struct DuelAct {
    DuelSide side = DuelSide::Left;
    script::DuelAct act;
    bool operator==(const DuelAct&) const = default;
};
struct DuelEnd {
    bool operator==(const DuelEnd&) const = default;
};
struct End {
    bool operator==(const End&) const = default;
};

}  // namespace step

// What the runner hands the drama screen. The alternative order is the order of the saved form's
// variant names: never reorder.
struct Step {
    using Background = step::Background;
    using Picture = step::Picture;
    using Music = step::Music;
    using Sound = step::Sound;
    using Show = step::Show;
    using Hide = step::Hide;
    using Wait = step::Wait;
    using FadeOut = step::FadeOut;
    using FadeIn = step::FadeIn;
    using Title = step::Title;
    using Narration = step::Narration;
    using Line = step::Line;
    using Choice = step::Choice;
    using Joined = step::Joined;
    using Received = step::Received;
    using Duel = step::Duel;
    using DuelAct = step::DuelAct;
    using DuelEnd = step::DuelEnd;
    using End = step::End;

    std::variant<Background, Picture, Music, Sound, Show, Hide, Wait, FadeOut, FadeIn, Title, Narration, Line,
                 Choice, Joined, Received, Duel, DuelAct, DuelEnd, End>
        value;

    bool operator==(const Step&) const = default;
};

static_assert(std::variant_size_v<decltype(Step::value)> == 19);

namespace drama_error {

// A campaign operation of a command refused; its text is the camp's own.
struct Camp {
    campaign::CampError error;
    bool operator==(const Camp&) const = default;
};
struct UnknownScene {
    std::string scene;
    bool operator==(const UnknownScene&) const = default;
};
struct ChoicePending {
    bool operator==(const ChoicePending&) const = default;
};
struct NoChoicePending {
    bool operator==(const NoChoicePending&) const = default;
};
struct ChoiceOutOfRange {
    std::uint64_t index = 0;
    bool operator==(const ChoiceOutOfRange&) const = default;
};
struct UnknownLabel {
    std::string scene;
    std::string label;
    bool operator==(const UnknownLabel&) const = default;
};

}  // namespace drama_error

struct DramaError {
    using Camp = drama_error::Camp;
    using UnknownScene = drama_error::UnknownScene;
    using ChoicePending = drama_error::ChoicePending;
    using NoChoicePending = drama_error::NoChoicePending;
    using ChoiceOutOfRange = drama_error::ChoiceOutOfRange;
    using UnknownLabel = drama_error::UnknownLabel;

    std::variant<Camp, UnknownScene, ChoicePending, NoChoicePending, ChoiceOutOfRange, UnknownLabel> value;

    // The text the drama screen shows.
    std::string fmt() const;

    bool operator==(const DramaError&) const = default;
};

// The most commands one `advance` runs without a step before it ends the scene: a guard against
// scripts that jump in a circle.
inline constexpr std::uint32_t kDramaCommandLimit = 10'000;

struct DramaRunner {
    std::string scene;     // id of the compiled scene in the pack
    std::uint64_t pc = 0;  // the next command to run
    // The labels of the options of the choice handed out last, until `choose` answers it.
    std::optional<std::vector<std::string>> pending_choice;
    bool finished = false;  // never cleared

    // A runner at the first command of the pack's scene with this id.
    [[nodiscard]] static std::expected<DramaRunner, DramaError> start(const load::LoadedPack& pack,
                                                                      std::string_view scene);

    // Runs commands up to the next step. Once finished, gives End and changes nothing. A command that
    // fails keeps what the commands before it did, and the runner stands past it, so the next call goes
    // on after it.
    [[nodiscard]] std::expected<Step, DramaError> advance(const load::LoadedPack& pack,
                                                          campaign::CampaignState& state);

    // Answers the pending choice: the scene goes on at the chosen option's label. A failure changes
    // nothing.
    [[nodiscard]] std::expected<void, DramaError> choose(const load::LoadedPack& pack, std::uint64_t index);

    bool operator==(const DramaRunner&) const = default;
};

}  // namespace kestrel::drama
