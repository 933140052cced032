/*
 * Turns one script command, given as its word and its argument text, into a typed SceneCommand or
 * a message for the script's writer. read_command looks the word up in a table and calls the
 * reader stored there, which splits the arguments with the helpers from args.hpp. Readers keep no
 * state and stop at the first problem. They copy the text they keep into strings, so a command
 * does not depend on the script text.
 */
#include "kestrel/script/command.hpp"

#include <array>
#include <utility>

#include "kestrel/script/args.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::script {

namespace {

using Result = std::expected<SceneCommand, std::string>;

Result fail(std::string_view message) {
    return std::unexpected(std::string(message));
}

// `@bg`, `@picture` and `@bgm` take "none" or "stop" (lowercase only) to clear.
std::optional<std::string> optional_key(std::string_view args) {
    // An empty argument clears as well. Any other text is the key as a whole, with inner spaces
    // and "None" included.
    if (args.empty() || args == "none" || args == "stop") return std::nullopt;
    return std::string(args);
}

// Commands whose whole argument text is one required value.
template <typename Command>
Result whole_text(std::string_view word, std::string_view args, std::string_view description) {
    // An empty argument gives a message such as "@sfx needs a sound key".
    auto value = required_arg(word, args, description);
    if (!value) return std::unexpected(std::move(value.error()));
    return Command{std::string(*value)};
}

Result read_show(std::string_view args) {
    if (args.empty()) return fail("@show needs `<who> <left|center|right>`");
    // Everything after the first word must be the slot, so "a left now" is refused. With "left"
    // alone, that word is taken as the who and the slot is missing.
    auto [who, rest] = split_command(args);
    auto slot = rest.empty() ? std::nullopt : parse_slot(rest);
    if (!slot) return fail("@show slot must be left, center or right");
    return cmd::Show{std::string(who), *slot};
}

Result read_hide(std::string_view args) {
    // An empty slot stands for all of them, and it is what a bare @hide means too.
    if (args.empty() || args == "all") return cmd::Hide{std::nullopt};
    auto slot = parse_slot(args);
    if (!slot) return fail("@hide takes left, center, right or all");
    return cmd::Hide{slot};
}

Result read_wait(std::string_view args) {
    // Negative numbers and values above 4294967295 do not parse and get the same message as plain
    // text.
    auto ms = parse_u32(args);
    if (!ms) return fail("@wait needs milliseconds as a number");
    return cmd::Wait{*ms};
}

Result read_fade(std::string_view args) {
    if (args == "in") return cmd::FadeIn{};
    if (args == "out") return cmd::FadeOut{};
    return fail("@fade takes `in` or `out`");
}

// The operators of `@if`, tried in this order: the two-character ones first so
// that "<=" is not read as "<" followed by "=".
constexpr std::array<std::pair<std::string_view, Comparison>, 6> kComparisons{{
    {"==", Comparison::Eq},
    {"!=", Comparison::Ne},
    {"<=", Comparison::Le},
    {">=", Comparison::Ge},
    {"<", Comparison::Lt},
    {">", Comparison::Gt},
}};

// Filled member by member: g++ 12 at -O2 and up warns falsely about the
// strings of a braced If{{...}, ...} temporary.
cmd::If make_if(std::string_view flag, Comparison cmp, std::int64_t value, std::string_view label) {
    cmd::If out;
    out.cond.flag = flag;
    out.cond.cmp = cmp;
    out.cond.value = value;
    out.label = label;
    return out;
}

Result read_if(std::string_view args) {
    // The label is cut off at the last arrow before any operator is looked for; otherwise the ">"
    // of "->" would be read as a comparison.
    std::size_t arrow = args.rfind("->");
    if (arrow == std::string_view::npos) return fail("@if needs `<flag> [op value] -> label`");
    std::string_view label = text::trim(args.substr(arrow + 2));
    if (label.empty()) return fail("@if label missing");
    std::string_view cond = text::trim(args.substr(0, arrow));

    // For "gold >= 10 -> rich" the condition is "gold >= 10": the first three operators are not in
    // it, ">=" is found at 5, and the parts are the flag "gold" and the value 10. Once an operator
    // is found the choice is final, and a bad value or empty flag is an error rather than a reason
    // to try the next one.
    for (auto [op, cmp] : kComparisons) {
        std::size_t at = cond.find(op);
        if (at == std::string_view::npos) continue;
        auto value = parse_signed(cond.substr(at + op.size()));
        if (!value) return fail("@if comparison value must be an integer");
        std::string_view flag = text::trim(cond.substr(0, at));
        if (flag.empty()) return fail("@if flag name missing");
        return make_if(flag, cmp, *value, label);
    }
    // A bare flag: the jump is taken while the flag is not 0.
    if (cond.empty() || find_white_space(cond) != std::string_view::npos)
        return fail("@if needs a flag name");
    return make_if(cond, Comparison::Ne, 0, label);
}

Result read_set(std::string_view args) {
    std::size_t at;
    std::size_t len = 2;
    SetOp op;
    // The two-character operators are tried first because both contain "=". Read as an assignment,
    // "gold += 5" would set a flag named "gold +". In "gold = -5" the minus does not touch the "="
    // from the left, so it stays part of the value.
    if (at = args.find("+="); at != std::string_view::npos) {
        op = SetOp::Add;
    } else if (at = args.find("-="); at != std::string_view::npos) {
        op = SetOp::Sub;
    } else if (at = args.find('='); at != std::string_view::npos) {
        op = SetOp::Assign;
        len = 1;
    } else {
        return fail("@set needs `flag = n`, `flag += n` or `flag -= n`");
    }
    std::string_view flag = text::trim(args.substr(0, at));
    if (flag.empty()) return fail("@set flag name missing");
    // Skips the operator by its own length, 2 or 1, so that none of it reaches the number.
    auto value = parse_signed(args.substr(at + len));
    if (!value) return fail("@set value must be an integer");
    return cmd::Set{std::string(flag), op, *value};
}

Result read_level(std::string_view args) {
    auto words = tokens(args);
    // Stays empty on a wrong word count, so that case, a bad number and a zero share one message.
    std::optional<std::uint32_t> levels;
    if (words.size() == 2) levels = parse_u32(words[1]);
    if (!levels || *levels == 0) return fail("@level needs `<officer> <levels>` (levels at least 1)");
    return cmd::Level{std::string(words[0]), *levels};
}

Result read_class(std::string_view args) {
    auto words = tokens(args);
    // An exact count means that neither an officer nor a class can contain white space here.
    if (words.size() != 2) return fail("@class needs `<officer> <class>`");
    return cmd::Class{std::string(words[0]), std::string(words[1])};
}

Result read_gold(std::string_view args) {
    // The sign is kept, so "-50" gives a negative amount and "+100" is the same as "100".
    auto amount = parse_signed(args);
    if (!amount) return fail("@gold needs an integer like +100");
    return cmd::Gold{*amount};
}

Result read_duel(std::string_view args) {
    auto words = tokens(args);
    // Too few and too many words get different messages. The background is the only optional word
    // and stays unset when left out.
    if (words.size() < 2) return fail("@duel needs `<left> <right> [background]`");
    if (words.size() > 3) return fail("@duel takes `<left> <right> [background]`");
    std::optional<std::string> bg;
    if (words.size() == 3) bg.emplace(words[2]);
    return cmd::Duel{std::string(words[0]), std::string(words[1]), std::move(bg)};
}

// Reads the side, then the act. Only strike has a third word, its frame; a third word after
// another act is refused, as is a fourth after strike.
Result read_duel_act(std::string_view args) {
    constexpr std::string_view usage = "@duel_act needs `<left|right> <charge|strike N|fall|flee|back>`";
    auto words = tokens(args);
    if (words.empty()) return fail(usage);
    DuelSide side;
    if (words[0] == "left") {
        side = DuelSide::Left;
    } else if (words[0] == "right") {
        side = DuelSide::Right;
    } else {
        return fail(usage);
    }
    if (words.size() < 2) return fail(usage);
    std::string_view act = words[1];
    if (act == "strike") {
        if (words.size() < 3) return fail(usage);
        auto frame = parse_u8(words[2]);
        // The frame is parsed as eight bits with a range check, so 260 is refused instead of
        // wrapping round to the permitted 4. A bad frame is reported before any extra word.
        if (!frame || (*frame != 4 && *frame != 6 && *frame != 8 && *frame != 10))
            return fail("@duel_act strike takes the frame 4, 6, 8 or 10");
        if (words.size() > 3) return fail(usage);
        return cmd::DuelAct{side, DuelAct::strike(*frame)};
    }
    if (words.size() > 2) return fail(usage);
    if (act == "charge") return cmd::DuelAct{side, DuelAct::charge()};
    if (act == "fall") return cmd::DuelAct{side, DuelAct::fall()};
    if (act == "flee") return cmd::DuelAct{side, DuelAct::flee()};
    if (act == "back") return cmd::DuelAct{side, DuelAct::back()};
    return fail(usage);
}

using Reader = Result (*)(std::string_view word, std::string_view args);

// Pairs a command word, without its "@", with its reader. The reader is a plain function pointer,
// so the lambdas in the table must not capture anything. The word is passed along for those
// readers that put it in their messages.
struct Entry {
    std::string_view word;
    Reader read;
};

// Every command word but "choice". Words match exactly: "@Bg" is unknown.
const std::array<Entry, 25> kCommands{{
    {"bg", [](auto, auto args) -> Result { return cmd::Bg{optional_key(args)}; }},
    {"picture", [](auto, auto args) -> Result { return cmd::Picture{optional_key(args)}; }},
    {"bgm", [](auto, auto args) -> Result { return cmd::Bgm{optional_key(args)}; }},
    {"sfx", [](auto word, auto args) { return whole_text<cmd::Sfx>(word, args, "a sound key"); }},
    {"show", [](auto, auto args) { return read_show(args); }},
    {"hide", [](auto, auto args) { return read_hide(args); }},
    {"wait", [](auto, auto args) { return read_wait(args); }},
    {"fade", [](auto, auto args) { return read_fade(args); }},
    {"title", [](auto word, auto args) { return whole_text<cmd::Title>(word, args, "text"); }},
    {"narr", [](auto word, auto args) { return whole_text<cmd::Narr>(word, args, "text"); }},
    {"label", [](auto word, auto args) { return whole_text<cmd::Label>(word, args, "a label name"); }},
    {"goto", [](auto word, auto args) { return whole_text<cmd::Goto>(word, args, "a label name"); }},
    {"if", [](auto, auto args) { return read_if(args); }},
    {"set", [](auto, auto args) { return read_set(args); }},
    {"join", [](auto word, auto args) { return whole_text<cmd::Join>(word, args, "an officer id"); }},
    {"leave", [](auto word, auto args) { return whole_text<cmd::Leave>(word, args, "an officer id"); }},
    {"away", [](auto word, auto args) { return whole_text<cmd::Away>(word, args, "an officer id"); }},
    {"level", [](auto, auto args) { return read_level(args); }},
    {"class", [](auto, auto args) { return read_class(args); }},
    {"gold", [](auto, auto args) { return read_gold(args); }},
    {"item", [](auto word, auto args) { return whole_text<cmd::Item>(word, args, "an item id"); }},
    {"duel", [](auto, auto args) { return read_duel(args); }},
    {"duel_act", [](auto, auto args) { return read_duel_act(args); }},
    {"duel_end", [](auto, auto) -> Result { return cmd::DuelEnd{}; }},
    {"end", [](auto, auto) -> Result { return cmd::End{}; }},
}};

}  // namespace

// Expects arguments already trimmed, as split_command returns them: with a trailing space "none"
// would become a key, and a leading one would make @wait refuse its number. The word "choice" is
// not in the table, so it counts as unknown here. The readers of "end" and "duel_end" ignore their
// arguments.
std::expected<SceneCommand, std::string> read_command(std::string_view word, std::string_view args) {
    for (const auto& entry : kCommands)
        if (entry.word.size() == word.size() && entry.word[0] == word[0] && entry.word == word)
            return entry.read(word, args);
    std::string message = "unknown command @";
    message.append(word);
    return std::unexpected(std::move(message));
}

}  // namespace kestrel::script
