/*
 * Checks probe_disk_image, which recognises D88, FDI and HDI disk images from their first bytes,
 * the file size and the file extension. The tests build a valid header, change a field or a
 * length, and expect either a DiskImage with a description and a kind or no result. D88 rules come
 * first, then the FDI header that serves when the D88 fields do not fit, and last the choice
 * between FDI and HDI, which share that header. Limits are tested on both sides, so a shifted
 * comparison shows up as a failing case.
 */
#include "kestrel/import/edition/disk_image.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/disk_image_builder.hpp"

namespace kestrel::import::edition {
namespace {
namespace KESTREL_UNITY_ID {

using testing::D88Header;
using testing::FdiHeader;

// The header buffer and the file size are separate arguments, so a test can cut one and keep the
// other. The empty default extension makes the probe decide from the header and size alone.
std::optional<DiskImage> probe(const std::vector<std::uint8_t>& header, std::uint64_t size,
                               std::string_view ext = "") {
    return probe_disk_image(header, size, ext);
}

// A D88 header: media byte 0x00 .. 0x40, write protection 0x00 or 0x10, the disk size equal to the file
// size, and the first track at 0 or inside the file past the 32 bytes of fields.
TEST(DiskImage, ReadsD88Headers) {
    struct Case {
        const char* what;
        D88Header header;
        // No value means the header must be refused.
        std::optional<std::string> media;
    };
    const std::uint32_t size = 1'261'568;
    // The fields are write protection, media byte, disk size and first track offset. The accepted
    // offsets are 0 and 32 to size - 1; the cases 31 and `size` sit just outside that range.
    const Case cases[] = {
        {"2D", {0x00, 0x00, size, 0x2B0}, "2D"},
        {"2DD", {0x00, 0x10, size, 0x2B0}, "2DD"},
        {"2HD write protected", {0x10, 0x20, size, 0x2B0}, "2HD"},
        {"1D", {0x00, 0x30, size, 0x2B0}, "1D"},
        {"1DD", {0x00, 0x40, size, 0x2B0}, "1DD"},
        {"no track table offset", {0x00, 0x20, size, 0}, "2HD"},
        {"first track at 32", {0x00, 0x20, size, 32}, "2HD"},
        {"first track on the last byte", {0x00, 0x20, size, size - 1}, "2HD"},
        {"media 0x50", {0x00, 0x50, size, 0x2B0}, std::nullopt},
        {"media 0x01 (swapped nibbles above 4)", {0x00, 0x01, size, 0x2B0}, std::nullopt},
        {"write protection 0x01", {0x01, 0x20, size, 0x2B0}, std::nullopt},
        {"write protection 0x20", {0x20, 0x20, size, 0x2B0}, std::nullopt},
        {"disk size one above", {0x00, 0x20, size + 1, 0x2B0}, std::nullopt},
        {"disk size one below", {0x00, 0x20, size - 1, 0x2B0}, std::nullopt},
        {"first track at 31", {0x00, 0x20, size, 31}, std::nullopt},
        {"first track at the file size", {0x00, 0x20, size, size}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = probe(c.header.bytes(), size, "d88");
        if (!c.media) {
            EXPECT_EQ(found, std::nullopt);
            continue;
        }
        // The parentheses around DiskImage{...} are needed because the preprocessor would
        // otherwise split the macro argument at the comma between the braces.
        EXPECT_EQ(found, (DiskImage{*c.media, DiskImageKind::D88}));
    }
}

TEST(DiskImage, NeedsTheWholeD88HeaderInFileAndBuffer) {
    // A file of 687 bytes is never a D88, whatever its fields say.
    D88Header small{0x00, 0x20, 687, 0};
    // The disk size field equals the file size and the offset 0 is allowed, so the length below
    // 688 is what rules this header out.
    EXPECT_EQ(probe(small.bytes(), 687), std::nullopt);
    D88Header exact{0x00, 0x20, 688, 0};
    EXPECT_EQ(probe(exact.bytes(), 688), (DiskImage{"2HD", DiskImageKind::D88}));
    // Fewer than 36 bytes of header cannot hold the first-track field.
    auto cut = exact.bytes();
    // The header bytes are those accepted just above and the file size stays 688, so the shortened
    // buffer alone causes the refusal.
    cut.resize(35);
    EXPECT_EQ(probe(cut, 688), std::nullopt);
}

TEST(DiskImage, FallsBackToFdiWhenTheD88FieldsFail) {
    // An FDI header of 2 heads has a zero media byte and write protection, but its "disk size" (the
    // cylinder count) is not the file size.
    FdiHeader fdi;
    EXPECT_EQ(
        probe(fdi.bytes(), fdi.file_size()),
        (DiskImage{"77 cylinders \u00d7 2 heads \u00d7 8 sectors \u00d7 1024 bytes", DiskImageKind::Fdi}));
    // A D88 header one byte off in its disk size is no FDI header either.
    D88Header d88{0x00, 0x20, 1'261'569, 0x2B0};
    EXPECT_EQ(probe(d88.bytes(), 1'261'568), std::nullopt);
}

TEST(DiskImage, ChecksEveryFdiField) {
    struct Case {
        const char* what;
        FdiHeader header;
        // How many header bytes reach the probe; 32 is a whole FDI header.
        std::size_t header_bytes = 32;
        std::int64_t file_size_delta = 0;
    };
    // Starts from the default header, which the fallback test shows to be accepted, and applies
    // one change, so a refusal can be traced to that change.
    auto with = [](auto change) {
        FdiHeader h;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"reserved word set", with([](FdiHeader& h) { h.reserved = 1; })},
        {"header size 31", with([](FdiHeader& h) { h.header_size = 31; })},
        {"data size one short", with([](FdiHeader& h) { h.data_size_override = 8 * 1024 * 2 * 77 - 1; })},
        {"sector size 64", with([](FdiHeader& h) { h.sector_size = 64; })},
        {"sector size 4096", with([](FdiHeader& h) { h.sector_size = 4096; })},
        {"sector size 384", with([](FdiHeader& h) { h.sector_size = 384; })},
        {"no sectors", with([](FdiHeader& h) { h.sectors = 0; })},
        {"no heads", with([](FdiHeader& h) { h.heads = 0; })},
        {"no cylinders", with([](FdiHeader& h) { h.cylinders = 0; })},
        {"file one byte longer", FdiHeader{}, 32, 1},
        {"file one byte shorter", FdiHeader{}, 32, -1},
        {"31 bytes of header", FdiHeader{}, 31, 0},
        // 2^10 * 2^22 * 2^16 * 2^16 is 2^64: a product that wraps to a data size of 0.
        {"geometry past 64 bits", with([](FdiHeader& h) {
             h.sector_size = 1024;
             h.sectors = 1u << 22;
             h.heads = 1u << 16;
             h.cylinders = 1u << 16;
             // The stated data size of 0 equals the wrapped product. A probe that multiplied
             // without guarding against overflow would find the two in agreement and lose the
             // reason to refuse.
             h.data_size_override = 0;
         })},
        // 2^10 * 2^11 * 2^11 * 1 is 2^32: a product that wraps to 0 in 32 bits.
        {"geometry past 32 bits", with([](FdiHeader& h) {
             h.sector_size = 1024;
             h.sectors = 1u << 11;
             h.heads = 1u << 11;
             h.cylinders = 1;
             h.data_size_override = 0;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = c.header.bytes();
        bytes.resize(c.header_bytes);
        // A delta of -1 becomes 2^64 - 1 in the cast, and the unsigned addition wraps round to one
        // less than the header's file size, as intended.
        const std::uint64_t size = c.header.file_size() + static_cast<std::uint64_t>(c.file_size_delta);
        EXPECT_EQ(probe(bytes, size), std::nullopt);
    }

    // These are the powers of two from 128 to 2048. The refused sizes above mark the edges: 64 and
    // 4096 lie one step outside, and 384 lies within the range but is no power of two.
    for (std::uint32_t sector : {128u, 256u, 512u, 1024u, 2048u}) {
        SCOPED_TRACE(sector);
        FdiHeader h;
        h.sector_size = sector;
        EXPECT_NE(probe(h.bytes(), h.file_size()), std::nullopt);
    }
}

TEST(DiskImage, TellsFdiFromHdiByExtensionThenGeometry) {
    struct Case {
        std::uint32_t heads;
        std::uint32_t cylinders;
        std::string_view ext;
        DiskImageKind kind;
    };
    // An extension of hdi or fdi settles the kind even against the geometry: 2 heads and 80
    // cylinders become Hdi, 8 heads and 615 cylinders stay Fdi. With img or no extension the
    // geometry decides: 2 heads with 85 cylinders are still Fdi, while 86 cylinders or 3 heads
    // give Hdi.
    const Case cases[] = {
        {2, 80, "hdi", DiskImageKind::Hdi}, {2, 80, "img", DiskImageKind::Fdi},
        {2, 80, "", DiskImageKind::Fdi},    {8, 615, "fdi", DiskImageKind::Fdi},
        {8, 615, "", DiskImageKind::Hdi},   {3, 80, "", DiskImageKind::Hdi},
        {2, 86, "", DiskImageKind::Hdi},    {2, 85, "", DiskImageKind::Fdi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.heads << " heads, " << c.cylinders << " cylinders, ." << c.ext);
        FdiHeader h;
        h.heads = c.heads;
        h.cylinders = c.cylinders;
        // Sector size and sector count stay the same throughout, so the kind can vary only with
        // heads, cylinders and extension.
        h.sector_size = 512;
        h.sectors = 17;
        const auto found = probe(h.bytes(), h.file_size(), c.ext);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, c.kind);
        // The description puts cylinders before heads and has the same form for both kinds.
        EXPECT_EQ(found->description,
                  fmt::format("{} cylinders \u00d7 {} heads \u00d7 17 sectors \u00d7 512 bytes", c.cylinders,
                              c.heads));
    }
    EXPECT_EQ(text_of(DiskImageKind::D88), "D88");
    EXPECT_EQ(text_of(DiskImageKind::Fdi), "Fdi");
    EXPECT_EQ(text_of(DiskImageKind::Hdi), "Hdi");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::edition
