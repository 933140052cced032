/*
 * Makes the portraits for two casts of officers and compares every pair of faces within a cast
 * pixel by pixel. The generator's list opens with the picture for an unknown officer, which is
 * checked for its path and size but left out of the comparison.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media.hpp"

namespace kestrel::media {
namespace {

// The share of pixels that differ, from 0 to 1. Both images must have the same size, since b is
// read at a's coordinates; the size checks in the test come first for that reason.
double difference(const Image& a, const Image& b) {
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.at(x, y) != b.at(x, y);
    return static_cast<double>(differ) / static_cast<double>(a.width() * a.height());
}

TEST(Portraits, EveryOfficerGetsAFaceOfHisOwn) {
    // Officers the story describes get their written looks, any others looks from their ids: both must
    // tell every face from every other.
    const std::vector<std::string> casts[] = {
        {"aldric", "brannoc", "cera", "dunmar", "elsabet", "fenwick", "garron", "hild"},
        {"eiren", "bram",   "serena", "torin",  "harald", "liana", "godwin",  "marta", "elva",    "renok",
         "oswin", "mariel", "ferdi",  "darien", "regis",  "hilde", "severin", "zarka", "vermund", "valtar",
         "krog",  "otto",   "rothan", "kornel", "selen",  "bork",  "moritz",  "ivar"}};
    for (const auto& cast : casts) {
        PackNeeds needs;
        needs.officers = cast;
        const auto files = make_portraits(needs);
        ASSERT_EQ(files.size(), needs.officers.size() + 1);
        EXPECT_EQ(files.front().path, "gfx/portraits/_unknown.png");
        for (const MediaFile& f : files) {
            EXPECT_EQ(f.image.width(), 64) << f.path;
            EXPECT_EQ(f.image.height(), 80) << f.path;
        }
        // Starts at 1 to skip the unknown face. A portrait has 64 * 80 = 5120 pixels, so more than
        // 512 must differ in each pair.
        for (std::size_t a = 1; a < files.size(); ++a)
            for (std::size_t b = a + 1; b < files.size(); ++b)
                EXPECT_GT(difference(files[a].image, files[b].image), 0.1)
                    << files[a].path << " and " << files[b].path;
    }
}

}  // namespace
}  // namespace kestrel::media
