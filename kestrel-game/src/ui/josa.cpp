/*
 * Picks the form of a Korean particle that suits the last sound of a word. The last character is
 * decoded, hangul_final reduces it to a final consonant, no final or unreadable, and the particle
 * functions choose a form from that. For Latin letters and other unreadable endings josa writes
 * both forms, while with_josa falls back to the vowel form.
 */
#include "kestrel/game/ui/josa.hpp"

#include <array>
#include <optional>

#include <fmt/core.h>

#include "kestrel/text/utf8.hpp"

namespace kestrel::game::ui {
namespace {

// The final consonant index of each digit read as a Sino-Korean numeral (영, 일, 이, 삼, 사, 오, 육, 칠, 팔,
// 구); 0 for none.
constexpr std::array<std::uint8_t, 10> kDigitFinals = {21, 8, 0, 16, 0, 0, 1, 8, 8, 0};

// Words ending in this consonant take 로 and not 으로, just like words without a final.
constexpr std::uint8_t kRieul = 8;

struct Forms {
    std::string_view consonant;
    std::string_view vowel;
};

Forms forms_of(ParticleKind kind) {
    switch (kind) {
        case ParticleKind::Subject:
            return {"이", "가"};
        case ParticleKind::Topic:
            return {"은", "는"};
        case ParticleKind::With:
            return {"과", "와"};
        case ParticleKind::Toward:
            return {"으로", "로"};
        case ParticleKind::Object:
            break;
    }
    return {"을", "를"};
}

// The last character of the text, or none when it is empty or ends in an ill-formed sequence.
std::optional<char32_t> last_char(std::string_view s) {
    std::optional<char32_t> last;
    for (std::size_t i = 0; i < s.size();) {
        const auto d = text::decode(s, i);
        // A bad byte clears the result and is stepped over alone, so an earlier character is not
        // mistaken for the last one.
        last = d ? std::optional<char32_t>(d->cp) : std::nullopt;
        i += d ? d->len : 1;
    }
    return last;
}

}  // namespace

FinalSound hangul_final(std::string_view word) {
    const std::optional<char32_t> c = last_char(text::trim_end(word));
    if (!c) return Unreadable{};
    if (*c >= 0xAC00 && *c <= 0xD7A3) {
        // Composed syllables are ordered in runs of 28, one place per final: 가 (U+AC00) gives 0, 각
        // (U+AC01) gives 1 and 물 gives 8.
        const auto index = static_cast<std::uint8_t>((*c - 0xAC00) % 28);
        if (index == 0) return NoFinal{};
        return Final{index};
    }
    if (*c >= U'0' && *c <= U'9') {
        const std::uint8_t index = kDigitFinals[*c - U'0'];
        if (index == 0) return NoFinal{};
        return Final{index};
    }
    return Unreadable{};
}

std::string josa(std::string_view word, ParticleKind kind) {
    const FinalSound sound = hangul_final(word);
    // Handled apart because one final consonant sides with the vowels: 집 takes 으로, but 물 and the
    // digit 1 (일) take 로.
    if (kind == ParticleKind::Toward) {
        if (std::holds_alternative<Unreadable>(sound)) return "(으)로";
        if (const auto* f = std::get_if<Final>(&sound); f != nullptr && f->index != kRieul) return "으로";
        return "로";
    }
    const Forms forms = forms_of(kind);
    if (std::holds_alternative<Final>(sound)) return std::string(forms.consonant);
    if (std::holds_alternative<NoFinal>(sound)) return std::string(forms.vowel);
    // Unreadable endings get both forms, as in 을(를).
    return fmt::format("{}({})", forms.consonant, forms.vowel);
}

std::string with_particle(std::string_view word, ParticleKind kind) {
    return fmt::format("{}{}", word, josa(word, kind));
}

std::string with_josa(std::string_view word, std::string_view consonant_form, std::string_view vowel_form) {
    const bool consonant = std::holds_alternative<Final>(hangul_final(word));
    return fmt::format("{}{}", word, consonant ? consonant_form : vowel_form);
}

}  // namespace kestrel::game::ui
