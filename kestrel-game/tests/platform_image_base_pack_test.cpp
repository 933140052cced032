// The base pack's pictures through the game's own picture decoder: every one decodes, at the sizes the
// screens cut them by, with the transparent palette entry coming out transparent. A contact sheet of all of
// them, decoded this way, lands in the build tree for people to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/platform/image.hpp"

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

const std::filesystem::path kPack = KESTREL_PACK_DIR;

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Picture {
    std::string path;
    Image image;
};

std::vector<Picture> pack_pictures() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kPack / "gfx"))
        if (entry.is_regular_file() && entry.path().extension() == ".png") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Picture> out;
    for (const auto& p : paths) {
        auto image = decode_image(read_file(p));
        EXPECT_TRUE(image) << p << ": " << (image ? "" : image.error());
        if (image) out.push_back({std::filesystem::relative(p, kPack).generic_string(), std::move(*image)});
    }
    return out;
}

TEST(BasePackPictures, DecodeAtTheSizesTheScreensCutThemBy) {
    const auto pictures = pack_pictures();
    ASSERT_GT(pictures.size(), 60u);
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.path);
        const Image& i = p.image;
        if (p.path.starts_with("gfx/portraits/")) {
            EXPECT_EQ(i.width, 64u);
            EXPECT_EQ(i.height, 80u);
        } else if (p.path.starts_with("gfx/bg/") || p.path == "gfx/ui/title.png") {
            EXPECT_EQ(i.width, 480u);
            EXPECT_EQ(i.height, 270u);
        } else if (p.path.starts_with("gfx/units/")) {
            // 4 facings by 6 poses of 32-pixel frames; the corner of a frame is see-through.
            EXPECT_EQ(i.width, 128u);
            EXPECT_EQ(i.height, 192u);
            EXPECT_EQ(i.rgba[3], 0);
        } else if (p.path == "gfx/ui/logo.png") {
            // The title writes the name's Hangul line 54 below the logo's top: the logo ends above it.
            EXPECT_LE(i.height, 52u);
            EXPECT_LE(i.width, 480u);
        } else if (p.path == "gfx/ui/flags.png") {
            // Four waving frames of 16 pixels for each of the three sides.
            EXPECT_EQ(i.width, 64u);
            EXPECT_EQ(i.height, 48u);
        } else if (p.path == "gfx/ui/icons.png") {
            EXPECT_EQ(i.width % 16, 0u);
            EXPECT_EQ(i.height % 16, 0u);
        } else if (p.path == "gfx/tiles/terrain.png") {
            EXPECT_EQ(i.width % 32, 0u);
            EXPECT_EQ(i.height % 32, 0u);
        }
    }
}

// Not a check: every picture side by side, as the game decodes it, over a dark ground.
TEST(BasePackPictures, WritesAContactSheet) {
    const auto pictures = pack_pictures();
    constexpr std::uint32_t kWidth = 1600, kGap = 4;
    std::uint32_t x = kGap, y = kGap, row = 0;
    struct Place {
        const Image* image;
        std::uint32_t x, y;
    };
    std::vector<Place> places;
    for (const Picture& p : pictures) {
        if (x + p.image.width + kGap > kWidth && x > kGap) {
            x = kGap;
            y += row + kGap;
            row = 0;
        }
        places.push_back({&p.image, x, y});
        x += p.image.width + kGap;
        row = std::max(row, p.image.height);
    }
    Image sheet{kWidth, y + row + kGap, {}};
    sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 4, 0);
    for (std::size_t k = 0; k < sheet.rgba.size(); k += 4) {
        sheet.rgba[k] = 40;
        sheet.rgba[k + 1] = 38;
        sheet.rgba[k + 2] = 56;
        sheet.rgba[k + 3] = 255;
    }
    for (const Place& p : places)
        for (std::uint32_t yy = 0; yy < p.image->height; ++yy)
            for (std::uint32_t xx = 0; xx < p.image->width; ++xx) {
                const std::size_t s = (static_cast<std::size_t>(yy) * p.image->width + xx) * 4;
                const std::size_t d = (static_cast<std::size_t>(p.y + yy) * sheet.width + p.x + xx) * 4;
                const unsigned a = p.image->rgba[s + 3];
                for (int c = 0; c < 3; ++c)
                    sheet.rgba[d + c] = static_cast<std::uint8_t>(
                        (p.image->rgba[s + c] * a + sheet.rgba[d + c] * (255 - a)) / 255);
            }
    const auto png = encode_png(sheet);
    ASSERT_TRUE(png) << png.error();
    std::filesystem::create_directories(KESTREL_TEST_OUTPUT);
    std::ofstream out(std::filesystem::path(KESTREL_TEST_OUTPUT) / "base-pack-contact-sheet.png",
                      std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    EXPECT_TRUE(static_cast<bool>(out));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
