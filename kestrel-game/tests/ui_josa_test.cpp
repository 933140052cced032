/*
 * Checks which Korean particle follows a word, judged by the sound the word ends in. The ending is
 * classified as a numbered final consonant, no final, or unreadable, and the particle is picked
 * from that. josa returns the particle alone and shows both forms when the ending is unreadable,
 * while with_josa appends one of two given forms and has to settle on one.
 */
#include "kestrel/game/ui/josa.hpp"

#include <gtest/gtest.h>

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

TEST(Josa, ParticleByTheFinalSound) {
    struct Case {
        const char* word;
        ParticleKind kind;
        const char* particle;
    };
    // The direction particle is the exception to the consonant rule: a final ㄹ takes 로 like a
    // vowel, so 마을 gets 로 but 성 gets 으로. In the last row the stray byte \xFF is not valid UTF-8,
    // and the readable syllable before it is not used in its place.
    const Case cases[] = {
        {"병사", ParticleKind::Object, "를"},
        {"칼", ParticleKind::Object, "을"},
        {"창", ParticleKind::Subject, "이"},
        {"나무", ParticleKind::Subject, "가"},
        {"말", ParticleKind::Topic, "은"},
        {"바다", ParticleKind::Topic, "는"},
        {"검", ParticleKind::With, "과"},
        {"활", ParticleKind::With, "과"},
        {"방패", ParticleKind::With, "와"},
        {"마을", ParticleKind::Toward, "로"},  // final ㄹ
        {"성", ParticleKind::Toward, "으로"},
        {"바다", ParticleKind::Toward, "로"},
        {"HP", ParticleKind::Object, "을(를)"},
        {"HP", ParticleKind::Toward, "(으)로"},
        {"HP", ParticleKind::Topic, "은(는)"},
        {"漢", ParticleKind::Subject, "이(가)"},
        {"ㄱ", ParticleKind::Object, "을(를)"},  // a lone jamo cannot be read
        {"", ParticleKind::Subject, "이(가)"},
        {"   ", ParticleKind::Toward, "(으)로"},
        {"성 ", ParticleKind::Object, "을"},           // trailing space ignored
        {"병사", static_cast<ParticleKind>(9), "를"},  // unknown kinds act as the object particle
        {"병사\xFF", ParticleKind::Object, "을(를)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(josa(c.word, c.kind), c.particle);
    }
}

// Digits are read as Sino-Korean numerals: 영 일 이 삼 사 오 육 칠 팔 구.
TEST(Josa, DigitsTakeTheParticlesOfTheirNumerals) {
    struct Case {
        char digit;
        const char* object;
        const char* toward;
    };
    const Case cases[] = {
        {'0', "을", "으로"}, {'1', "을", "로"},   {'2', "를", "로"}, {'3', "을", "으로"}, {'4', "를", "로"},
        {'5', "를", "로"},   {'6', "을", "으로"}, {'7', "을", "로"}, {'8', "을", "로"},   {'9', "를", "로"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digit);
        const std::string word = std::string("병사 ") + c.digit;
        EXPECT_EQ(josa(word, ParticleKind::Object), c.object);
        EXPECT_EQ(josa(word, ParticleKind::Toward), c.toward);
    }
}

TEST(Josa, FinalSoundIndices) {
    // Precomposed syllables start at U+AC00 in blocks of 28, one place for each final and the
    // first for none. 칼 is U+CE7C, 8828 past the start, and 8828 mod 28 = 8, the index of ㄹ. 힣 is
    // the last syllable and gives the highest index, 27.
    EXPECT_EQ(hangul_final("칼"), FinalSound(Final{8}));
    EXPECT_EQ(hangul_final("각"), FinalSound(Final{1}));
    EXPECT_EQ(hangul_final("힣"), FinalSound(Final{27}));
    EXPECT_EQ(hangul_final("가"), FinalSound(NoFinal{}));
    EXPECT_EQ(hangul_final("2"), FinalSound(NoFinal{}));
    EXPECT_EQ(hangul_final("x"), FinalSound(Unreadable{}));
}

TEST(WithJosa, JoinsTheChosenFormToTheWordUnchanged) {
    struct Case {
        const char* word;
        const char* consonant;
        const char* vowel;
        const char* result;
    };
    const Case cases[] = {
        {"관문", "을", "를", "관문을"},
        {"나무", "이", "가", "나무가"},
        {"성 ", "이", "가", "성 이"},  // decided by the last letter, the space kept
        {"바다  ", "과", "와", "바다  와"},
        {"HP", "을", "를", "HP를"},  // unreadable endings take the vowel form
        {"3", "을", "를", "3을"},
        {"", "이", "가", "가"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(with_josa(c.word, c.consonant, c.vowel), c.result);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
