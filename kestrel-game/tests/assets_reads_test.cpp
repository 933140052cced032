/*
 * Checks the polled reads that loading is built on: one that tries several locations in turn, a
 * group that finishes together, and a set of files read by name. A read is opened first and then
 * polled until it answers; an empty answer means that it is still under way. The fake file system
 * can delay a file by a number of polls and records every request, which shows what was read and
 * in which order.
 */
#include "kestrel/game/assets/reads.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

namespace kestrel::game::assets {
namespace {
namespace KESTREL_UNITY_ID {

class ReadsTest : public ::testing::Test {
  protected:
    test::FakeFiles files;
    store::MemFs memfs;
    store::DataFiles disk = data_files(files, memfs);
};

TEST_F(ReadsTest, AnyLocationReadsTheFirstThatCanBeRead) {
    AnyLocationRead nowhere = AnyLocationRead::open({}, disk);
    // Without locations the read ends at the first poll with a fixed error, so a caller can't wait
    // for it forever.
    EXPECT_EQ(poll_read_any_location(nowhere, disk),
              store::ReadResult(std::unexpected(std::string(kNoLocation))));

    AnyLocationRead missing = AnyLocationRead::open({"a", "b"}, disk);
    EXPECT_EQ(poll_read_any_location(missing, disk),
              store::ReadResult(std::unexpected(
                  std::string("a: No such file or directory; b: No such file or directory"))));

    // The file c answers at its second poll. The failure of a costs no extra poll, because the
    // search moves on to c within the same one.
    files.add("c", store::Bytes{7}, 2);
    AnyLocationRead found = AnyLocationRead::open({"a", "c", "b"}, disk);
    EXPECT_FALSE(poll_read_any_location(found, disk));
    EXPECT_EQ(poll_read_any_location(found, disk), store::ReadResult(store::Bytes{7}));
    // The first a and b belong to the read before this one. The second read stops at c, so its b
    // is not requested.
    EXPECT_EQ(files.requested(), (std::vector<std::string>{"a", "b", "a", "c"}));
}

TEST_F(ReadsTest, JoinedReadsWaitForTheSlowest) {
    files.add("fast", store::Bytes{1});
    files.add("slow", store::Bytes{2}, 3);
    const std::vector<std::string> paths{"slow", "fast", "gone"};
    std::vector<ReadSlot> slots = open_all_locations(paths, disk);
    EXPECT_FALSE(poll_join_reads(slots));
    EXPECT_FALSE(poll_join_reads(slots));
    const auto results = poll_join_reads(slots);
    // A failed read counts as finished, so "gone" does not hold up the group. Results keep the
    // order of the paths, not the order in which they arrived.
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3u);
    EXPECT_EQ((*results)[0], store::ReadResult(store::Bytes{2}));
    EXPECT_EQ((*results)[1], store::ReadResult(store::Bytes{1}));
    EXPECT_FALSE((*results)[2]);
    // Joining moves the results out of the slots, and a slot emptied this way answers nullptr from
    // then on.
    EXPECT_TRUE(std::holds_alternative<ReadTaken>(slots[0]));
    EXPECT_EQ(poll_read_slot(slots[0]), nullptr);
}

TEST_F(ReadsTest, NamedReadsReadEachNameOnce) {
    files.add("dir/a", store::Bytes{1});
    files.add("dir/b", store::Bytes{2}, 2);
    // The repeated "a" is dropped, which leaves 3 names. "/a" stays a name of its own although it
    // leads to the same path, so dir/a is requested twice and has a result under both names.
    const std::vector<std::string> names{"a", "b", "a", "/a"};
    NamedReads reads = open_named_files("dir/", names, disk);
    EXPECT_EQ(reads.total, 3u);
    EXPECT_EQ(files.requested(), (std::vector<std::string>{"dir/a", "dir/b", "dir/a"}));
    EXPECT_FALSE(poll_named_reads(reads));
    // The reads of dir/a are done and have left the pending list; only b, which takes two polls,
    // remains.
    EXPECT_EQ(reads.pending.size(), 1u);
    EXPECT_TRUE(poll_named_reads(reads));
    ASSERT_EQ(reads.results.size(), 3u);
    EXPECT_EQ(reads.results.at("/a"), store::ReadResult(store::Bytes{1}));
    EXPECT_EQ(reads.results.at("b"), store::ReadResult(store::Bytes{2}));
}

TEST_F(ReadsTest, ConvertedFilesAnswerAtTheFirstPoll) {
    memfs.install("mem", {{"a", store::Bytes{4}}});
    AnyLocationRead read = AnyLocationRead::open({"mem/b", "mem/a"}, disk);
    EXPECT_EQ(poll_read_any_location(read, disk), store::ReadResult(store::Bytes{4}));
    // Paths under the installed prefix are answered from memory, the missing mem/b included, so
    // the fake files see no request.
    EXPECT_TRUE(files.requested().empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::assets
