/*
 * Turns the text of a script into scenes of typed commands, or into the first error with its file
 * name and line number. Compiler::run pulls lines from Lines, and take sorts them by their first
 * characters into headings, commands, continuations and dialogue. Commands and dialogue end in
 * append, which fills the scene held in open_. The next heading or the end of the source passes
 * that scene to finish_scene, which checks its jumps and moves it to the results. Jumps are
 * checked that late because a label may stand after the commands that use it.
 */
#include "kestrel/script/compile.hpp"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <utility>

#include "kestrel/script/args.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::script {

namespace {

// Counted in characters, not bytes, so 24 characters of three bytes each still fit.
constexpr std::size_t kMaxSpeakerChars = 24;

constexpr std::string_view kOutsideScene = "command outside of a scene (start one with `== id`)";
constexpr std::string_view kBadContinuation =
    "indented continuation line must follow dialogue, @narr or @title";
constexpr std::string_view kBadLine =
    "expected `@command`, `speaker: text`, `== scene` or an indented continuation";

struct Line {
    std::string_view text;  // without its line end
    std::uint64_t number;
    std::optional<std::size_t> bad_byte;  // first byte that is not UTF-8, if any
};

// Most script lines are plain ASCII; this check vectorises, the decoder does not.
bool is_ascii(std::string_view text) {
    // One OR over all bytes with no early exit: a single byte such as 0xC3 sets the top bit of the
    // result.
    unsigned char any = 0;
    for (char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Hands out the lines of a source one by one; one line can be given back.
class Lines {
  public:
    explicit Lines(std::string_view source) : source_(source) {}

    std::optional<Line> next() {
        // A line given back keeps its first number and bad_byte, so count_ does not grow again.
        if (held_) return std::exchange(held_, std::nullopt);
        if (done_) return std::nullopt;
        std::string_view text;
        std::size_t lf = source_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            text = source_.substr(pos_);
            // The text after the last LF is a line too, even when empty: an empty source gives one
            // empty line. done_ stops the next call from handing it out again.
            done_ = true;
        } else {
            text = source_.substr(pos_, lf - pos_);
            pos_ = lf + 1;
        }
        while (text.ends_with('\r'))
            text.remove_suffix(1);
        return Line{text, ++count_, is_ascii(text) ? std::nullopt : text::first_invalid(text)};
    }

    // There is room for one line; a second call before next() would overwrite the first.
    void give_back(const Line& line) { held_ = line; }

    // Lines handed out so far; after the last one, the LF count + 1.
    std::uint64_t count() const { return count_; }

  private:
    std::string_view source_;
    std::size_t pos_ = 0;
    std::uint64_t count_ = 0;
    bool done_ = false;
    std::optional<Line> held_;
};

using Status = std::expected<void, ScriptError>;

class Compiler {
  public:
    // Both views must stay valid through run(), which moves the results out, so an object serves
    // one call.
    Compiler(std::string_view file, std::string_view source) : file_(file), lines_(source) {}

    std::expected<std::vector<CompiledScene>, ScriptError> run() {
        while (auto line = lines_.next()) {
            if (auto ok = take(*line); !ok) return std::unexpected(std::move(ok.error()));
        }
        // The last scene has no heading after it that would close it.
        if (auto ok = finish_scene(lines_.count()); !ok) return std::unexpected(std::move(ok.error()));
        return std::move(scenes_);
    }

  private:
    std::unexpected<ScriptError> fail(std::string_view message, std::uint64_t line) const {
        return std::unexpected(ScriptError{std::string(file_), std::string(message), line});
    }

    std::unexpected<ScriptError> fail_encoding(const Line& line) const {
        // bad_byte counts from 0, the message from 1.
        return fail(fmt::format("text is not valid UTF-8 (byte {} of the line)", *line.bad_byte + 1),
                    line.number);
    }

    Status take(const Line& line) {
        if (line.bad_byte) return fail_encoding(line);
        std::string_view t = text::trim(line.text);
        if (t.empty() || t.front() == '#') return {};
        // t is not empty here, so line.text has a first character to test.
        bool indented = line.text.front() == ' ' || line.text.front() == '\t';
        // Markers are tested before indentation, so an indented `==` or `@` line is still a
        // heading or a command, not a continuation.
        if (t.starts_with("==")) return head(t.substr(2), line.number);
        if (t.front() == '@') return command(t.substr(1), line.number);
        if (indented && t.front() != '-') return continuation(t, line.number);
        return dialogue(t, line.number);
    }

    Status head(std::string_view rest, std::uint64_t number) {
        std::string_view id = text::trim(rest);
        if (id.empty()) return fail("scene id missing after `==`", number);
        // Closing the open scene first puts its id into finished_ids_, so a second `== a` right
        // after scene `a` is caught as a duplicate.
        if (auto ok = finish_scene(number); !ok) return ok;
        if (finished_ids_.contains(id)) return fail(fmt::format("duplicate scene id `{}`", id), number);
        open_.emplace();
        open_->id = id;
        return {};
    }

    Status command(std::string_view after_at, std::uint64_t number) {
        auto [word, args] = split_command(after_at);
        // Handled apart because its options are on the following lines, which read_command is not
        // given.
        if (word == "choice") return choice_block(number);
        auto command = read_command(word, args);
        if (!command) return fail(command.error(), number);
        return append(std::move(*command), number);
    }

    // The option lines after `@choice`; the first line of another kind ends
    // the block and is read again as usual.
    Status choice_block(std::uint64_t choice_line) {
        std::vector<ChoiceOption> options;
        while (auto line = lines_.next()) {
            if (line->bad_byte) return fail_encoding(*line);
            std::string_view t = text::trim(line->text);
            if (t.empty() || t.front() == '#') continue;
            if (t.front() != '-') {
                lines_.give_back(*line);
                break;
            }
            std::string_view body = t.substr(1);
            // Split at the last arrow so that option texts may hold "->".
            std::size_t arrow = body.rfind("->");
            if (arrow == std::string_view::npos)
                return fail("choice option needs `- text -> label`", line->number);
            std::string_view text = text::trim(body.substr(0, arrow));
            // For `- Go -> north -> n1` the text is `Go -> north` and the label `n1`. The local
            // `text` does not hide the namespace, since variables are ignored when a name before
            // `::` is looked up.
            std::string_view label = text::trim(body.substr(arrow + 2));
            if (text.empty() || label.empty())
                return fail("choice option text and label must not be empty", line->number);
            options.push_back({std::string(text), std::string(label)});
        }
        if (options.empty()) return fail("@choice has no options", choice_line);
        return append(cmd::Choice{std::move(options)}, choice_line);
    }

    // Extends the text of the scene's last command. Blank lines and comments add no command, so
    // they do not break the link: `Ann: Hi` and an indented `there` give `Hi`, a line feed and
    // `there`.
    Status continuation(std::string_view t, std::uint64_t number) {
        std::string* text = nullptr;
        if (open_ && !open_->commands.empty()) {
            auto& last = open_->commands.back();
            if (auto* say = std::get_if<cmd::Say>(&last)) {
                text = &say->text;
            } else if (auto* narr = std::get_if<cmd::Narr>(&last)) {
                text = &narr->text;
            } else if (auto* title = std::get_if<cmd::Title>(&last)) {
                text = &title->text;
            }
        }
        if (!text) return fail(kBadContinuation, number);
        text->push_back('\n');
        text->append(t);
        return {};
    }

    Status dialogue(std::string_view t, std::uint64_t number) {
        // The first colon splits, so `Ann: at 3:00` is speaker `Ann` with the text `at 3:00`. The
        // text may be empty, the speaker may not.
        std::size_t colon = t.find(':');
        if (colon == std::string_view::npos) return fail(kBadLine, number);
        std::string_view speaker = text::trim(t.substr(0, colon));
        if (speaker.empty() || text::count_chars(speaker) > kMaxSpeakerChars ||
            find_white_space(speaker) != std::string_view::npos)
            return fail(kBadLine, number);
        return append(cmd::Say{std::string(speaker), std::string(text::trim(t.substr(colon + 1)))}, number);
    }

    Status append(SceneCommand command, std::uint64_t number) {
        if (!open_) return fail(kOutsideScene, number);
        if (auto* label = std::get_if<cmd::Label>(&command)) {
            // The position the label command itself takes in push_back below: after one earlier
            // command it is 1.
            std::uint64_t index = open_->commands.size();
            if (!open_->labels.emplace(label->name, index).second)
                return fail(fmt::format("duplicate label `{}`", label->name), number);
        }
        open_->commands.push_back(std::move(command));
        return {};
    }

    // Checks the open scene's jumps, closes it with End and files it.
    Status finish_scene(std::uint64_t number) {
        if (!open_) return {};
        CompiledScene& scene = *open_;
        // An unknown label is reported at the line that ends the scene, which is the next heading
        // or the last line of the source.
        auto check = [&](const std::string& label) -> Status {
            if (scene.labels.contains(label)) return {};
            return fail(fmt::format("scene `{}` jumps to unknown label `{}`", scene.id, label), number);
        };
        for (const auto& command : scene.commands) {
            // A fresh Status means success, so commands without a jump pass.
            Status ok;
            if (auto* go = std::get_if<cmd::Goto>(&command)) {
                ok = check(go->label);
            } else if (auto* test = std::get_if<cmd::If>(&command)) {
                ok = check(test->label);
            } else if (auto* choice = std::get_if<cmd::Choice>(&command)) {
                for (const auto& option : choice->options)
                    if (ok = check(option.label); !ok) break;
            }
            if (!ok) return ok;
        }
        // An empty scene becomes a lone End; one that already ends in End gets no second.
        if (scene.commands.empty() || !std::holds_alternative<cmd::End>(scene.commands.back()))
            scene.commands.emplace_back(cmd::End{});
        // The id must be copied before the move below takes it out of scene.
        finished_ids_.insert(scene.id);
        scenes_.push_back(std::move(scene));
        // A moved-from scene still counts as a value, so open_ must be reset to mean that no scene
        // is open. `scene` refers into it and must not be used after this.
        open_.reset();
        return {};
    }

    std::string_view file_;
    Lines lines_;
    std::vector<CompiledScene> scenes_;
    // std::less<> lets head look up a string_view without building a string.
    std::set<std::string, std::less<>> finished_ids_;
    // Empty until the first heading; until then append and continuation fail.
    std::optional<CompiledScene> open_;
};

}  // namespace

// A source with only blank lines and comments gives an empty vector, not an error.
std::expected<std::vector<CompiledScene>, ScriptError> compile_drama(std::string_view file,
                                                                     std::string_view source) {
    return Compiler(file, source).run();
}

}  // namespace kestrel::script
