/*
 * Pins the text of original-pack.json byte for byte. A manifest with its members filled and one
 * nearly empty are written by manifest_text and compared with literals, which shows both the
 * layout and which members disappear when they have nothing to say. Each text is then parsed back
 * as WrittenIndex, the part the pack check reads, so writer and reader must agree on the keys. The
 * remaining tests cover a string that cannot be written as JSON and the short form of a single
 * report.
 */
#include "kestrel/import/pack/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kestrel/import/pack/check.hpp"
#include "kestrel/import/pack/json.hpp"
#include "kestrel/json/record.hpp"

namespace kestrel::import::pack {
namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;

// 64 hex digits, the length of a SHA-256 in text form.
const std::string kSha(64, 'a');
const std::string kFingerprint = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

OriginalPackManifest filled() {
    OriginalPackManifest m;
    m.edition = {
        EditionId::tinderbox, "Korean DOS/V", edition::Confidence::none, {"chosen: tinderbox"}, true};
    m.extends = "../base";
    m.base_fingerprint = kFingerprint;
    // The note contains quotes and a tab so that the expected text also covers escaping.
    ImportReport maps{
        ImportStatus::Partial,           true, "2 maps", 3, {{"FLDMAP.Q9", kSha}}, {"a \"quoted\"\tnote"},
        {"FLDMAP.Q9 entry 4: too short"}};
    // Given as portraits, music, maps but written as maps, music, portraits: the assets come out
    // sorted by name.
    m.assets = {{"portraits", {ImportStatus::MissingSource, true, "ROSTR.Q9 missing", 0, {}, {}, {}}},
                {"music", {ImportStatus::Unsupported, false, "", 0, {}, {}, {}}},
                {"maps", maps}};
    m.portraits = {{"hero", 12, 7}};
    m.maps = {{7, "fld_07", "강변", {20, 15}, 1, {{{3, 4}, 19, 0}}}, {8, "fld_08", "", {2, 2}, 2, {}}};
    // The numbers are, in order, turn_limit 30, units 12, treasures 1, events 4 and base_events 5.
    // They all differ, so two swapped members would show in the text.
    m.battles = {{"b01",
                  "battles/b01.toml",
                  "SCENE0.Q9 scene 1 block 2",
                  "fld_07",
                  30,
                  12,
                  1,
                  4,
                  5,
                  {"dropped an event"}}};
    // `added` is written only when true and `changes` only when not empty, so each of these two
    // officers shows one of the members.
    m.officers = {{"hero", 12, false, {"str 70 -> 75"}}, {"orig_033", 33, true, {}}};
    m.unmatched_officers = {{"loner", "no roster record of that name"}};
    m.files = {"gfx/maps/fld_07.png", "maps/original.toml", "pack.toml"};
    return m;
}

// Members stand in a fixed order with two spaces of indentation, and the file ends in a newline. A
// report leaves out empty sources, notes and errors but keeps an empty summary and an output count
// of 0.
constexpr std::string_view kFilledText = R"({
  "format": "vardenholm-original-pack",
  "format_version": 23,
  "tool": "kestrel-import 0.8.1",
  "edition": {
    "id": "tinderbox",
    "name": "Korean DOS/V",
    "confidence": "none",
    "evidence": [
      "chosen: tinderbox"
    ],
    "forced": true
  },
  "extends": "../base",
  "canvas": [
    640,
    400
  ],
  "base_fingerprint": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
  "assets": {
    "maps": {
      "status": "partial",
      "requested": true,
      "summary": "2 maps",
      "outputs": 3,
      "sources": [
        {
          "file": "FLDMAP.Q9",
          "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        }
      ],
      "notes": [
        "a \"quoted\"\tnote"
      ],
      "errors": [
        "FLDMAP.Q9 entry 4: too short"
      ]
    },
    "music": {
      "status": "unsupported",
      "requested": false,
      "summary": "",
      "outputs": 0
    },
    "portraits": {
      "status": "missing-source",
      "requested": true,
      "summary": "ROSTR.Q9 missing",
      "outputs": 0
    }
  },
  "portraits": [
    {
      "officer": "hero",
      "rostr": 12,
      "portrait": 7
    }
  ],
  "maps": [
    {
      "number": 7,
      "id": "fld_07",
      "name": "강변",
      "cells": [
        20,
        15
      ],
      "chip_set": 1,
      "stand_ins": [
        {
          "cell": [
            3,
            4
          ],
          "code": 19,
          "used": 0
        }
      ]
    },
    {
      "number": 8,
      "id": "fld_08",
      "name": "",
      "cells": [
        2,
        2
      ],
      "chip_set": 2
    }
  ],
  "battles": [
    {
      "id": "b01",
      "file": "battles/b01.toml",
      "source": "SCENE0.Q9 scene 1 block 2",
      "map": "fld_07",
      "turn_limit": 30,
      "units": 12,
      "treasures": 1,
      "events": 4,
      "base_events": 5,
      "notes": [
        "dropped an event"
      ]
    }
  ],
  "officers": [
    {
      "officer": "hero",
      "rostr": 12,
      "changes": [
        "str 70 -> 75"
      ]
    },
    {
      "officer": "orig_033",
      "rostr": 33,
      "added": true
    }
  ],
  "unmatched_officers": [
    {
      "officer": "loner",
      "reason": "no roster record of that name"
    }
  ],
  "files": [
    "gfx/maps/fld_07.png",
    "maps/original.toml",
    "pack.toml"
  ]
}
)";

TEST(ManifestText, AFilledManifest) {
    auto text = manifest_text(filled());
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, kFilledText);

    // The check reads its four fields back from the whole file.
    const json::ParseOptions options{json::DuplicateKeys::reject, json::json_keys_of<WrittenIndex>};
    EXPECT_EQ(json::from_text<WrittenIndex>(*text, options),
              (WrittenIndex{"vardenholm-original-pack", 23, "../base", kFingerprint}));
}

// Absent and empty are treated differently by member. `forced`, `base_fingerprint`, `officers` and
// `unmatched_officers` vanish, while `evidence`, `assets`, `portraits`, `maps`, `battles` and
// `files` stay as empty lists or objects.
TEST(ManifestText, LeavesOutWhatIsAbsentOrEmpty) {
    OriginalPackManifest m;
    m.edition = {EditionId::saltmarsh, "Chinese DOS", edition::Confidence::high, {}, false};
    m.extends = "base";
    auto text = manifest_text(m);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, R"({
  "format": "vardenholm-original-pack",
  "format_version": 23,
  "tool": "kestrel-import 0.8.1",
  "edition": {
    "id": "saltmarsh",
    "name": "Chinese DOS",
    "confidence": "high",
    "evidence": []
  },
  "extends": "base",
  "canvas": [
    640,
    400
  ],
  "assets": {},
  "portraits": [],
  "maps": [],
  "battles": [],
  "files": []
}
)");
    const json::ParseOptions options{json::DuplicateKeys::reject, json::json_keys_of<WrittenIndex>};
    // The missing fingerprint reads back as nullopt and not as an empty string.
    EXPECT_EQ(json::from_text<WrittenIndex>(*text, options),
              (WrittenIndex{"vardenholm-original-pack", 23, "base", std::nullopt}));
}

TEST(ManifestText, ATextThatIsNoUtf8IsAnErrorOnTheFile) {
    OriginalPackManifest m = filled();
    // The byte 0xff cannot occur in UTF-8. Starting from the filled manifest leaves this one
    // string as the only cause of the failure.
    m.unmatched_officers[0].reason = "bad \xff byte";
    auto text = manifest_text(m);
    ASSERT_FALSE(text);
    const auto* io = std::get_if<ImportError::Io>(&text.error().value);
    // get_if gives null when the error is another variant, so this must hold before the path is
    // read.
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->path, "original-pack.json");
}

TEST(ReportJson, StatusTextsAndTheMembersOfAnEmptyReport) {
    const std::pair<ImportStatus, std::string_view> statuses[] = {
        {ImportStatus::Extracted, "extracted"},
        {ImportStatus::Partial, "partial"},
        {ImportStatus::Failed, "failed"},
        {ImportStatus::Unsupported, "unsupported"},
        {ImportStatus::MissingSource, "missing-source"},
    };
    for (const auto& [status, text] : statuses) {
        SCOPED_TRACE(text);
        // Only the status is set, so the other three members show their defaults. All four are
        // written even then, and the lists are not.
        ImportReport report;
        report.status = status;
        EXPECT_EQ(json::write_compact(to_json(report)),
                  R"({"status":")" + std::string(text) + R"(","requested":false,"summary":"","outputs":0})");
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
