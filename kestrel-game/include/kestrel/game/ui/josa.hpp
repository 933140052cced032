#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// Korean particles chosen by the sound that ends the word before them.
namespace kestrel::game::ui {

struct NoFinal {};
// The final consonant, by its Unicode Hangul final index (1 to 27: 1 ㄱ, 4 ㄴ, 8 ㄹ, 16 ㅁ, 21 ㅇ, ...).
struct Final {
    std::uint8_t index = 0;
    friend constexpr bool operator==(const Final&, const Final&) = default;
};
// Empty, or ending in something other than a Hangul syllable or a digit.
struct Unreadable {};

inline constexpr bool operator==(const NoFinal&, const NoFinal&) {
    return true;
}
inline constexpr bool operator==(const Unreadable&, const Unreadable&) {
    return true;
}

using FinalSound = std::variant<NoFinal, Final, Unreadable>;

// 0 (and any value above 4) 을/를, 1 이/가, 2 은/는, 3 과/와, 4 으로/로.
enum class ParticleKind : std::uint8_t { Object = 0, Subject = 1, Topic = 2, With = 3, Toward = 4 };

// The final sound of the word's last character, trailing white space ignored; digits are read as
// Sino-Korean numerals.
[[nodiscard]] FinalSound hangul_final(std::string_view word);

// The particle alone; both forms, as in 을(를), when the ending cannot be read.
[[nodiscard]] std::string josa(std::string_view word, ParticleKind kind);
// The word followed by its `josa`.
[[nodiscard]] std::string with_particle(std::string_view word, ParticleKind kind);

// The word unchanged followed by the consonant form after a final consonant, else the vowel form (also when
// the ending cannot be read).
[[nodiscard]] std::string with_josa(std::string_view word, std::string_view consonant_form,
                                    std::string_view vowel_form);

}  // namespace kestrel::game::ui
