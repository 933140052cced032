#include "kestrel/game/original/service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {

namespace fs = std::filesystem;
using import::edition::EditionId;
using import::edition::EditionIdentification;

EditionIdentification edition(EditionId id) {
    EditionIdentification found;
    found.id = id;
    return found;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(OriginalCheckMessage, EveryOutcomeAndEdition) {
    struct Case {
        ProbeResult result;
        std::string text;
    };
    const Case cases[] = {
        {{ProbeResult::Supported{edition(EditionId::tinderbox)}},
         "한국어 DOS/V판 — 원작 모드로 플레이할 수 있습니다"},
        {{ProbeResult::Supported{edition(EditionId::saltmarsh)}},
         "중국어(번체) DOS판 — 원작 모드로 플레이할 수 있습니다"},
        {{ProbeResult::Unsupported{edition(EditionId::unknown)}}, "이 폴더에서 원작 파일을 찾지 못했습니다"},
        {{ProbeResult::Unsupported{edition(EditionId::marbleglass)}},
         "marbleglass판 — 아직 원작 모드를 지원하지 않는 판본입니다"},
        {{ProbeResult::Unsupported{edition(EditionId::copperline)}},
         "PC-98 디스크 이미지 — 아직 원작 모드를 지원하지 않는 판본입니다"},
        {{ProbeResult::Unreadable{"/x: not a directory"}}, "폴더를 읽을 수 없습니다: /x: not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(original_check_message(c.result), c.text);
    }
    EXPECT_EQ(edition_label(EditionId::unknown), "알 수 없는 판본");
}

TEST(ProbeInstallFolder, OpensTheFolderAndIdentifiesItsEdition) {
    testing::TempDir temp;
    const fs::path korean = temp.path() / "korean";
    const fs::path empty = temp.path() / "empty";
    fs::create_directories(korean);
    fs::create_directories(empty);
    auto header = import::edition::encode_legacy_strict(0, import::edition::korean_disk_header);
    ASSERT_TRUE(header);
    write_file(korean / "vol1.q9i", *header);
    write_file(temp.path() / "file", {1});

    const ProbeResult found = probe_install_folder(korean.string());
    ASSERT_TRUE(std::holds_alternative<ProbeResult::Supported>(found.value));
    EXPECT_EQ(std::get<ProbeResult::Supported>(found.value).identification.id, EditionId::tinderbox);

    const ProbeResult nothing = probe_install_folder(empty.string());
    ASSERT_TRUE(std::holds_alternative<ProbeResult::Unsupported>(nothing.value));
    EXPECT_EQ(original_check_message(nothing), "이 폴더에서 원작 파일을 찾지 못했습니다");
    EXPECT_FALSE(std::get<ProbeResult::Unsupported>(nothing.value).identification.evidence.empty());

    const std::string gone = (temp.path() / "gone").string();
    const ProbeResult missing = probe_install_folder(gone);
    ASSERT_TRUE(std::holds_alternative<ProbeResult::Unreadable>(missing.value));
    EXPECT_EQ(std::get<ProbeResult::Unreadable>(missing.value).text, gone + ": No such file or directory");

    const std::string file = (temp.path() / "file").string();
    EXPECT_EQ(original_check_message(probe_install_folder(file)),
              "폴더를 읽을 수 없습니다: " + file + ": not a directory");
}

TEST(DefaultOriginalMode, ConvertsNothing) {
    auto service = default_original_mode_service();
    OriginalModeJob job = service->spawn_original_mode_worker("/games/original", {});
    EXPECT_EQ(job.install(), "/games/original");
    const std::optional<ConversionOutcome> outcome = job.poll_result();
    ASSERT_TRUE(outcome) << "ended at once, without a worker";
    EXPECT_EQ(*outcome, std::unexpected(std::string(kNoConverter)));
}

TEST(DefaultOriginalMode, ChecksAConvertedPackOnDisk) {
    testing::TempDir temp;
    const fs::path data = temp.path() / "data";
    fs::create_directories(data / "original");
    auto service = default_original_mode_service();
    // A folder without a converted pack has nothing to say.
    EXPECT_FALSE(service->find_original_pack_at(data.string(), "original"));

    // The pack format is asked first, so no base pack needs to be there.
    std::ofstream(data / "original" / "original-pack.json")
        << R"({"format": "vardenholm-original-pack", "format_version": 22, "extends": "../base"})";
    const std::optional<ConvertedPackProblem> stale =
        service->find_original_pack_at(data.string(), "original");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->dir, (data / "original").string());
    EXPECT_EQ(
        stale->message,
        "written by another version of the converter (pack format 22, this one writes 23): convert it again "
        "(`kestrel-tools original pack <install> --out <folder>` with the `--base` it was written with)");
}

}  // namespace
}  // namespace kestrel::game
