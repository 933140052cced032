#include <gtest/gtest.h>

#include "media.hpp"

namespace kestrel::media {
namespace {

double difference(const Image& a, const Image& b) {
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.at(x, y) != b.at(x, y);
    return static_cast<double>(differ) / static_cast<double>(a.width() * a.height());
}

TEST(Portraits, EveryOfficerGetsAFaceOfHisOwn) {
    PackNeeds needs;
    needs.officers = {"aldric", "brannoc", "cera", "dunmar", "elsabet", "fenwick", "garron", "hild"};
    const auto files = make_portraits(needs);
    ASSERT_EQ(files.size(), needs.officers.size() + 1);
    EXPECT_EQ(files.front().path, "gfx/portraits/_unknown.png");
    for (const MediaFile& f : files) {
        EXPECT_EQ(f.image.width(), 64) << f.path;
        EXPECT_EQ(f.image.height(), 80) << f.path;
    }
    for (std::size_t a = 1; a < files.size(); ++a)
        for (std::size_t b = a + 1; b < files.size(); ++b)
            EXPECT_GT(difference(files[a].image, files[b].image), 0.1)
                << files[a].path << " and " << files[b].path;
}

}  // namespace
}  // namespace kestrel::media
