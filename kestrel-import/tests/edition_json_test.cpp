/*
 * Compares the JSON text of identification records with exact strings, which fixes the order of
 * the keys, the escaping and the rule for the optional `forced` key. The records come from the
 * same functions that build real results, so their names and evidence texts are pinned as well.
 */
#include "kestrel/import/edition/json.hpp"

#include <gtest/gtest.h>

#include "kestrel/json/ordered.hpp"

namespace kestrel::import::edition {
namespace {
namespace KESTREL_UNITY_ID {

TEST(EditionJson, WritesTheFieldsInRecordOrder) {
    const auto found =
        dos_edition_identification(EditionId::tinderbox, Confidence::high,
                                   {"VOL1.Q9I contains the header text \"DOS/V \xea\xb0\x80\" (EUC-KR)"});
    // Quotes inside an evidence line are escaped, while the UTF-8 bytes of the Hangul syllable
    // pass through unchanged.
    EXPECT_EQ(json::write_compact(to_json(found)),
              "{\"id\":\"tinderbox\",\"name\":\"Korean DOS/V (Kaldrum Vardenholm)\",\"confidence\":\"high\","
              "\"evidence\":[\"VOL1.Q9I contains the header text \\\"DOS/V \xea\xb0\x80\\\" (EUC-KR)\"]}");
}

TEST(EditionJson, WritesForcedOnlyWhenTrue) {
    const EditionIdentification automatic{EditionId::unknown, "unknown edition", Confidence::none, {}, false};
    // The key is left out rather than written as false, and an empty list stays `[]` even in the
    // indented form.
    EXPECT_EQ(json::write_pretty(to_json(automatic)),
              "{\n  \"id\": \"unknown\",\n  \"name\": \"unknown edition\",\n  \"confidence\": \"none\",\n"
              "  \"evidence\": []\n}");
    const auto forced = forced_edition_identification(EditionId::saltmarsh, automatic);
    EXPECT_EQ(json::write_compact(to_json(forced)),
              "{\"id\":\"saltmarsh\",\"name\":\"Traditional-Chinese DOS "
              "(KaldrumVardenholm)\",\"confidence\":\"none\","
              "\"evidence\":[\"chosen with --edition; identification said `unknown` (none confidence)\"],"
              "\"forced\":true}");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::edition
