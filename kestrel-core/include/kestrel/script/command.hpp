#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/script/stage.hpp"
#include "kestrel/variant/flag.hpp"

namespace kestrel::script {

using variant::Comparison;
using variant::FlagCond;
using variant::SetOp;

// One option of a `@choice` block.
struct ChoiceOption {
    std::string text;   // shown to the player
    std::string label;  // where the scene goes on when it is picked

    friend bool operator==(const ChoiceOption&, const ChoiceOption&) = default;
};

// The payloads of the scene commands, one struct per command. Keys, ids and
// labels are kept as written; nothing is looked up in the pack here.
namespace cmd {

// Background picture; none clears it.
struct Bg {
    std::optional<std::string> key;
    friend bool operator==(const Bg&, const Bg&) = default;
};
struct Picture {
    std::optional<std::string> key;
    friend bool operator==(const Picture&, const Picture&) = default;
};
// Music track; none stops the music.
struct Bgm {
    std::optional<std::string> key;
    friend bool operator==(const Bgm&, const Bgm&) = default;
};
struct Sfx {
    std::string key;
    friend bool operator==(const Sfx&, const Sfx&) = default;
};
// `who` is an officer id, an officer name or a portrait key.
struct Show {
    std::string who;
    Slot slot = Slot::Left;
    friend bool operator==(const Show&, const Show&) = default;
};
// None hides every slot.
struct Hide {
    std::optional<Slot> slot;
    friend bool operator==(const Hide&, const Hide&) = default;
};
struct Wait {
    std::uint32_t ms = 0;
    friend bool operator==(const Wait&, const Wait&) = default;
};
struct FadeOut {
    friend bool operator==(const FadeOut&, const FadeOut&) = default;
};
struct FadeIn {
    friend bool operator==(const FadeIn&, const FadeIn&) = default;
};
// Title, Narr and Say texts may hold LF from continuation lines.
struct Title {
    std::string text;
    friend bool operator==(const Title&, const Title&) = default;
};
struct Narr {
    std::string text;
    friend bool operator==(const Narr&, const Narr&) = default;
};
struct Say {
    std::string speaker;
    std::string text;
    friend bool operator==(const Say&, const Say&) = default;
};
// Never empty once compiled.
struct Choice {
    std::vector<ChoiceOption> options;
    friend bool operator==(const Choice&, const Choice&) = default;
};
struct Label {
    std::string name;
    friend bool operator==(const Label&, const Label&) = default;
};
struct Goto {
    std::string label;
    friend bool operator==(const Goto&, const Goto&) = default;
};
// Jumps to `label` when `cond` holds.
struct If {
    FlagCond cond;
    std::string label;
    friend bool operator==(const If&, const If&) = default;
};
struct Set {
    std::string flag;
    SetOp op = SetOp::Assign;
    std::int64_t value = 0;
    friend bool operator==(const Set&, const Set&) = default;
};
struct Join {
    std::string officer;
    friend bool operator==(const Join&, const Join&) = default;
};
struct Leave {
    std::string officer;
    friend bool operator==(const Leave&, const Leave&) = default;
};
struct Away {
    std::string officer;
    friend bool operator==(const Away&, const Away&) = default;
};
// `levels` is at least 1.
struct Level {
    std::string officer;
    std::uint32_t levels = 1;
    friend bool operator==(const Level&, const Level&) = default;
};
struct Class {
    std::string officer;
    std::string class_;  // class id
    friend bool operator==(const Class&, const Class&) = default;
};
// Gold to add; a negative amount takes gold.
struct Gold {
    std::int64_t amount = 0;
    friend bool operator==(const Gold&, const Gold&) = default;
};
struct Item {
    std::string item;
    friend bool operator==(const Item&, const Item&) = default;
};
struct Duel {
    std::string left;
    std::string right;
    std::optional<std::string> bg;
    friend bool operator==(const Duel&, const Duel&) = default;
};
struct DuelAct {
    DuelSide side = DuelSide::Left;
    script::DuelAct act;
    friend bool operator==(const DuelAct&, const DuelAct&) = default;
};
struct DuelEnd {
    friend bool operator==(const DuelEnd&, const DuelEnd&) = default;
};
struct End {
    friend bool operator==(const End&, const End&) = default;
};

}  // namespace cmd

// One compiled drama command. The alternative index is the command's variant
// number, which the runner and the scene fingerprint rely on: never reorder.
using SceneCommand =
    std::variant<cmd::Bg, cmd::Picture, cmd::Bgm, cmd::Sfx, cmd::Show, cmd::Hide, cmd::Wait, cmd::FadeOut,
                 cmd::FadeIn, cmd::Title, cmd::Narr, cmd::Say, cmd::Choice, cmd::Label, cmd::Goto, cmd::If,
                 cmd::Set, cmd::Join, cmd::Leave, cmd::Away, cmd::Level, cmd::Class, cmd::Gold, cmd::Item,
                 cmd::Duel, cmd::DuelAct, cmd::DuelEnd, cmd::End>;

static_assert(std::variant_size_v<SceneCommand> == 28);

// Reads one `@word args` line (the word without its "@", the arguments
// trimmed) into its command, or gives the line's error message. `@choice` is
// not read here: its options are lines of their own, which the compiler reads.
[[nodiscard]] std::expected<SceneCommand, std::string> read_command(std::string_view word,
                                                                    std::string_view args);

}  // namespace kestrel::script
