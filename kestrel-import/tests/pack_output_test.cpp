#include "kestrel/import/pack/output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::import::pack {
namespace {

using Paths = std::vector<std::string>;

TEST(OutputSink, KeepsTheLastBytesOfAPathAndEveryWrite) {
    OutputSink sink = OutputSink::memory();
    EXPECT_EQ(sink.root(), "original");
    ASSERT_TRUE(sink.write("rules/terrain.toml", "first"));
    ASSERT_TRUE(sink.write("gfx/a.png", install::Bytes{1, 2}));
    ASSERT_TRUE(sink.write("rules/terrain.toml", "second"));

    EXPECT_EQ(sink.written(), (Paths{"rules/terrain.toml", "gfx/a.png", "rules/terrain.toml"}));
    EXPECT_TRUE(sink.wrote("gfx/a.png"));
    EXPECT_FALSE(sink.wrote("officers.toml"));
    OutputFiles files = sink.take_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.begin()->first, "gfx/a.png");  // in path order
    EXPECT_EQ(files.at("rules/terrain.toml"), (install::Bytes{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_TRUE(sink.files().empty());
}

}  // namespace
}  // namespace kestrel::import::pack
