#include "kestrel/import/edition/identify.hpp"

#include <gtest/gtest.h>

namespace kestrel::import::edition {
namespace {

TEST(EditionIdentify, IdTextsAndDisplayNames) {
    struct Case {
        EditionId id;
        std::string_view text;
        std::string_view name;
    };
    const Case cases[] = {
        {EditionId::marbleglass, "marbleglass", "Steam 2017 (Ravenmoor, PC-98 emulation)"},
        {EditionId::tinderbox, "tinderbox", "Korean DOS/V (Kaldrum Vardenholm)"},
        {EditionId::saltmarsh, "saltmarsh", "Traditional-Chinese DOS (KaldrumVardenholm)"},
        {EditionId::copperline, "copperline", "PC-98 disk images"},
        {EditionId::unknown, "unknown", "unknown edition"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(id_text(c.id), c.text);
        EXPECT_EQ(display_name(c.id), c.name);
    }
    EXPECT_EQ(confidence_word(Confidence::high), "high");
    EXPECT_EQ(confidence_word(Confidence::medium), "medium");
    EXPECT_EQ(confidence_word(Confidence::none), "none");
}

TEST(EditionIdentify, AForcedChoiceQuotesTheAutomaticResult) {
    const EditionIdentification automatic{
        EditionId::unknown, "unknown edition", Confidence::none, {"first finding", "second finding"}, false};
    const auto forced = forced_edition_identification(EditionId::saltmarsh, automatic);
    EXPECT_EQ(forced, (EditionIdentification{
                          EditionId::saltmarsh,
                          "Traditional-Chinese DOS (KaldrumVardenholm)",
                          Confidence::none,
                          {"chosen with --edition; identification said `unknown` (none confidence)",
                           "first finding", "second finding"},
                          true}));

    const auto dos = dos_edition_identification(EditionId::tinderbox, Confidence::high, {"why"});
    const auto over = forced_edition_identification(EditionId::tinderbox, dos);
    EXPECT_EQ(over.evidence.front(),
              "chosen with --edition; identification said `tinderbox` (high confidence)");
    EXPECT_EQ(over.confidence, Confidence::none);
    EXPECT_TRUE(over.forced);
    EXPECT_FALSE(dos.forced);
    EXPECT_EQ(dos.name, "Korean DOS/V (Kaldrum Vardenholm)");
}

}  // namespace
}  // namespace kestrel::import::edition
