/*
 * Reduces a compiled scene to a short fingerprint by writing its commands and labels as compact
 * JSON and hashing that text. canonical_scene_text visits the commands with a Text, which appends
 * to the caller's string; fnv1a_64 hashes the finished bytes and serialize_scene_commands formats
 * the hash. The exact text matters: a change to a name, a separator or the order of fields gives
 * the same scene another fingerprint. The scene's id is not written, so scenes that differ in id
 * alone share one.
 */
#include "kestrel/script/fingerprint.hpp"

#include <fmt/format.h>

#include <array>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "kestrel/json/write.hpp"

namespace kestrel::script {

namespace {

// Indexed by the numeric value of the enumerator, so the order here must follow the enum's.
constexpr std::array<std::string_view, 3> kSetOpNames{"Assign", "Add", "Sub"};

template <class E, std::size_t N>
std::string_view name_of(E e, const std::array<std::string_view, N>& names) {
    // The index is not checked, so the value of e must be below N.
    return names[static_cast<std::size_t>(e)];
}

// Appends the forms of one command. Keys are written in declaration order, never sorted: the text is
// the fingerprint's, not a save's.
class Text {
  public:
    // Keeps a reference, so the string must outlive the visitor.
    explicit Text(std::string& out) : out_(out) {}

    void operator()(const cmd::Bg& c) { newtype("Bg", c.key); }
    void operator()(const cmd::Picture& c) { newtype("Picture", c.key); }
    void operator()(const cmd::Bgm& c) { newtype("Bgm", c.key); }
    void operator()(const cmd::Sfx& c) { newtype("Sfx", c.key); }
    void operator()(const cmd::Show& c) {
        // Gives `{"Show":{"who":...,"slot":...}}`: open starts the outer object, the first key the
        // inner one, and close_struct ends both.
        open("Show");
        key("who", true);
        string(c.who);
        key("slot");
        string(name_of(c.slot, variant::kSlotTexts));
        close_struct();
    }
    void operator()(const cmd::Hide& c) {
        open("Hide");
        // A missing slot is written as an unquoted null, which no quoted slot name can equal.
        if (c.slot) {
            string(name_of(*c.slot, variant::kSlotTexts));
        } else {
            out_ += "null";
        }
        out_ += '}';
    }
    void operator()(const cmd::Wait& c) {
        open("Wait");
        // Braces instead of a cast: a signed or floating-point ms would not compile.
        json::append_integer(out_, std::uint64_t{c.ms});
        out_ += '}';
    }
    // A command without fields is a bare quoted name with no object around it.
    void operator()(const cmd::FadeOut&) { string("FadeOut"); }
    void operator()(const cmd::FadeIn&) { string("FadeIn"); }
    void operator()(const cmd::Title& c) { newtype("Title", c.text); }
    void operator()(const cmd::Narr& c) { newtype("Narr", c.text); }
    void operator()(const cmd::Say& c) {
        open("Say");
        key("speaker", true);
        string(c.speaker);
        key("text");
        string(c.text);
        close_struct();
    }
    void operator()(const cmd::Choice& c) {
        open("Choice");
        out_ += '[';
        for (std::size_t i = 0; i < c.options.size(); ++i) {
            if (i > 0) out_ += ',';
            // The `true` opens a new object for each option, so one option gives
            // `{"Choice":[{"text":"Go","label":"n1"}]}`.
            key("text", true);
            string(c.options[i].text);
            key("label");
            string(c.options[i].label);
            out_ += '}';
        }
        out_ += "]}";
    }
    void operator()(const cmd::Label& c) { newtype("Label", c.name); }
    void operator()(const cmd::Goto& c) { newtype("Goto", c.label); }
    void operator()(const cmd::If& c) {
        open("If");
        key("cond", true);
        // A second first key right after the first nests the condition: `{"If":{"cond":{"flag":`.
        key("flag", true);
        string(c.cond.flag);
        key("cmp");
        string(variant::comparison_name(c.cond.cmp));
        // No key() call comes before this, so the helper has to write the comma and the key
        // itself.
        json::json_write_value_field(out_, c.cond.value);
        // Ends the condition alone; label belongs to the object around it.
        out_ += '}';
        key("label");
        string(c.label);
        close_struct();
    }
    void operator()(const cmd::Set& c) {
        open("Set");
        key("flag", true);
        string(c.flag);
        key("op");
        string(name_of(c.op, kSetOpNames));
        json::json_write_value_field(out_, c.value);
        close_struct();
    }
    void operator()(const cmd::Join& c) { newtype("Join", c.officer); }
    void operator()(const cmd::Leave& c) { newtype("Leave", c.officer); }
    void operator()(const cmd::Away& c) { newtype("Away", c.officer); }
    void operator()(const cmd::Level& c) {
        open("Level");
        key("officer", true);
        string(c.officer);
        key("levels");
        json::append_integer(out_, std::uint64_t{c.levels});
        close_struct();
    }
    void operator()(const cmd::Class& c) {
        open("Class");
        key("officer", true);
        string(c.officer);
        key("class");
        string(c.class_);
        close_struct();
    }
    void operator()(const cmd::Gold& c) {
        open("Gold");
        json::append_integer(out_, c.amount);
        out_ += '}';
    }
    void operator()(const cmd::Item& c) { newtype("Item", c.item); }
    void operator()(const cmd::Duel& c) {
        open("Duel");
        key("left", true);
        string(c.left);
        key("right");
        string(c.right);
        key("bg");
        // The key is written even without a bg, with null as its value, so the set of keys does
        // not vary.
        optional(c.bg);
        close_struct();
    }
    void operator()(const cmd::DuelAct& c) {
        open("DuelAct");
        key("side", true);
        string(name_of(c.side, variant::kDuelSideTexts));
        key("act");
        const auto act = name_of(c.act.kind, variant::kDuelActTexts);
        // A strike carries its frame, so its act is an object with the act's name as key and a
        // number such as 12 as value; other acts are a plain string.
        if (c.act.kind == variant::DuelAct::Kind::Strike) {
            open(act);
            json::append_integer(out_, std::uint64_t{c.act.frame});
            // Ends the act's object; close_struct below still has to end the fields and the
            // variant.
            out_ += '}';
        } else {
            string(act);
        }
        close_struct();
    }
    void operator()(const cmd::DuelEnd&) { string("DuelEnd"); }
    void operator()(const cmd::End&) { string("End"); }

  private:
    void string(std::string_view text) { json::append_quoted(out_, text); }
    void optional(const std::optional<std::string>& text) {
        if (text) {
            string(*text);
        } else {
            out_ += "null";
        }
    }
    // `{"name":`
    void open(std::string_view name) {
        out_ += '{';
        string(name);
        out_ += ':';
    }
    // `{"k":` for the first field of an object, `,"k":` for the others.
    void key(std::string_view k, bool first = false) {
        // The opening brace comes with the first key, while the closing one is left to the caller.
        out_ += first ? '{' : ',';
        string(k);
        out_ += ':';
    }
    // Ends the fields' object and the variant's.
    void close_struct() { out_ += "}}"; }

    template <class T>
    void newtype(std::string_view name, const T& value) {
        open(name);
        // if constexpr is needed because string() would not compile for an optional. An absent
        // value becomes null and so differs from an empty text, which is written as a pair of
        // quotes.
        if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            optional(value);
        } else {
            string(value);
        }
        out_ += '}';
    }

    std::string& out_;
};

}  // namespace

// The form is `[[commands],{labels}]`: a label `a` followed by End gives
// `[[{"Label":"a"},"End"],{"a":0}]`.
std::string canonical_scene_text(const CompiledScene& scene) {
    std::string out;
    out.reserve(128);
    try {
        out += "[[";
        Text text(out);
        for (std::size_t i = 0; i < scene.commands.size(); ++i) {
            if (i > 0) out += ',';
            // std::visit needs an overload in Text for every command type, so a new command must
            // be given its form there.
            std::visit(text, scene.commands[i]);
        }
        out += "],{";
        bool first = true;
        // Labels are written in the container's iteration order, so the fingerprint is stable only
        // as long as that order is.
        for (const auto& [label, index] : scene.labels) {
            if (!first) out += ',';
            first = false;
            json::append_quoted(out, label);
            out += ':';
            json::append_integer(out, index);
        }
        out += "}]";
    } catch (const std::invalid_argument&) {
        // Only a text that is not UTF-8 fails, and the compiler refuses those: a programming fault.
        throw std::logic_error("scene commands serialize");
    }
    return out;
}

// 64-bit FNV-1a: XOR first, then multiply, with the product wrapping modulo 2^64. Swapping the two
// steps would give other hashes. Empty input returns the starting value.
std::uint64_t fnv1a_64(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        // Without the cast a byte such as 0xC3 would be sign-extended where char is signed, and
        // would flip the upper 56 bits as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    return h;
}

std::string serialize_scene_commands(const CompiledScene& scene) {
    // Zero-padded to 16 hex digits, so the result has a fixed length of 19 characters: a hash of
    // 0xab gives `v1:00000000000000ab`.
    return fmt::format("v1:{:016x}", fnv1a_64(canonical_scene_text(scene)));
}

}  // namespace kestrel::script
