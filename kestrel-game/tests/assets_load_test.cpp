/*
 * Drives single load jobs by hand through poll_load_job, from reading candidate files to a decoded
 * picture, sound or icon index. A job keeps its progress in its own stage, so a test polls the
 * same job again until the outcome is no longer LoadPending. The caller owns the count of pictures
 * decoded in a frame and the clock, which lets the tests share one count between jobs or jump
 * ahead in time. Files come either from a fake file system that can answer late or with an error,
 * or from memory. The plain functions behind the error messages, utf8_error and
 * describe_load_error, are checked directly.
 */
#include "kestrel/game/assets/load.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "kestrel/game/assets/reads.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/platform/image.hpp"
#include "support/headless.hpp"
#include "support/wav.hpp"

namespace kestrel::game::assets {
namespace {
namespace KESTREL_UNITY_ID {

// Makes a real PNG of one flat value, so the tests recognise a picture by its size alone. The cast
// to size_t comes before the multiplication, so the byte count is not computed in 32 bits. A
// failed encode throws, which fails the calling test.
Bytes png(std::uint32_t w, std::uint32_t h) {
    platform::Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
    auto bytes = platform::encode_png(image);
    if (!bytes) throw std::runtime_error(bytes.error());
    return *bytes;
}

// Holds what a job needs in order to be polled. The jobs themselves belong to the tests, since
// their stage has to survive from one poll to the next.
class LoadJobTest : public ::testing::Test {
  protected:
    LoadContext context(double now = 1.0) { return {disk, *h.renderer, h.audio, now}; }

    static LoadJob job(JobKind kind, std::string key, std::vector<std::string> candidates) {
        LoadJob j;
        j.kind = kind;
        j.key = std::move(key);
        j.candidates.assign(candidates.begin(), candidates.end());
        return j;
    }

    // Every call starts a new decode count at 0, so it stands for a frame of its own and the limit
    // on pictures per frame can't hold the job back. A test of that limit has to call
    // poll_load_job with a count that it keeps itself.
    LoadOutcome poll(LoadJob& j, double now = 1.0) {
        unsigned decodes = 0;
        return poll_load_job(j, decodes, context(now));
    }

    // Members are initialised in the order of declaration, and disk is built from h.files and
    // memfs, so both must stay above it.
    test::Headless h{{64, 64}};
    store::MemFs memfs;
    store::DataFiles disk = data_files(h.files, memfs);
};

// Gives a job that did not fail a visible text of its own. A failure with an empty message
// therefore still differs from no failure at all.
std::string failure(const LoadOutcome& outcome) {
    const auto* failed = std::get_if<LoadFailed>(&outcome);
    return failed != nullptr ? failed->message : "(not failed)";
}

TEST_F(LoadJobTest, TwoPicturesDecodePerFrame) {
    memfs.install("mem", {{"a.png", png(2, 2)}, {"b.png", png(3, 3)}, {"c.png", png(4, 4)}});
    std::vector<LoadJob> jobs;
    for (const char* name : {"a", "b", "c"})
        jobs.push_back(job(JobKind::Texture, name, {fmt::format("mem/{}.png", name)}));

    // One count is passed to all three polls, which makes them part of the same frame. The first
    // two jobs use it up, and the third reads its file but has to wait with the decoding.
    unsigned decodes = 0;
    const LoadContext cx = context();
    EXPECT_TRUE(std::holds_alternative<TextureReady>(poll_load_job(jobs[0], decodes, cx)));
    EXPECT_TRUE(std::holds_alternative<TextureReady>(poll_load_job(jobs[1], decodes, cx)));
    EXPECT_TRUE(std::holds_alternative<LoadPending>(poll_load_job(jobs[2], decodes, cx)));
    EXPECT_TRUE(std::holds_alternative<JobDecoding>(jobs[2].stage));  // the bytes wait in the job

    decodes = 0;  // the next frame
    const LoadOutcome third = poll_load_job(jobs[2], decodes, cx);
    ASSERT_TRUE(std::holds_alternative<TextureReady>(third));
    // Only c.png is 4 wide, so the job decoded the bytes it had kept.
    EXPECT_EQ(std::get<TextureReady>(third).texture->width(), 4u);
    EXPECT_TRUE(h.files.requested().empty());  // all from memory
}

TEST_F(LoadJobTest, CandidatesAreTriedUntilOneReads) {
    h.files.add("b.png", png(5, 1));
    // Nothing was added as a.png, so its read fails and the job goes on to b.png, the picture that
    // is 5 wide, within a single poll.
    LoadJob second = job(JobKind::Texture, "x", {"a.png", "b.png"});
    const LoadOutcome loaded = poll(second);
    ASSERT_TRUE(std::holds_alternative<TextureReady>(loaded));
    EXPECT_EQ(std::get<TextureReady>(loaded).texture->width(), 5u);

    // The first readable file decides, even when a later one would decode.
    h.files.add("bad.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    // bad.png starts with the PNG signature bytes but holds no picture. It reads well, which ends
    // the search, and the decode error is final although b.png follows.
    LoadJob corrupt = job(JobKind::Texture, "x", {"a.png", "bad.png", "b.png"});
    const std::string message = failure(poll(corrupt));
    EXPECT_TRUE(message.starts_with("image: ")) << message;
    // The prefix "image: " has 7 characters, so a longer message proves that the decoder's reason
    // follows it.
    EXPECT_GT(message.size(), 7u);

    h.files.add_error("c.png", "Permission denied");
    LoadJob none = job(JobKind::Sound, "sfx/x", {"a.png", "c.png", "d.png"});
    // When no candidate reads, the message lists each path with its own reason, in the order tried
    // and joined by "; ".
    EXPECT_EQ(failure(poll(none)),
              "a.png: No such file or directory; c.png: Permission denied; d.png: No such file or directory");
    // With no candidates there is nothing to report, so the job fails with an empty message
    // instead of staying pending.
    LoadJob empty = job(JobKind::Texture, "x", {});
    EXPECT_EQ(failure(poll(empty)), "");
}

TEST_F(LoadJobTest, SlowReadsStayPending) {
    // The 3 is the number of polls the read takes: two answer pending, and the third delivers the
    // bytes and decodes them at once.
    h.files.add("slow.png", png(1, 1), 3);
    LoadJob slow = job(JobKind::Texture, "x", {"slow.png"});
    EXPECT_TRUE(std::holds_alternative<LoadPending>(poll(slow)));
    EXPECT_TRUE(std::holds_alternative<LoadPending>(poll(slow)));
    EXPECT_TRUE(std::holds_alternative<TextureReady>(poll(slow)));
}

TEST_F(LoadJobTest, SmoothScalingForPortraitsBackgroundsAndTheTitle) {
    h.files.add("p.png", png(1, 1));
    // Every key loads the same file, so the filter can depend on the key alone. A "portraits/" key
    // is smooth with or without a variant suffix, while "portrait/x" lacks the s and stays
    // Nearest. The title has to match as a whole, because "ui/titles" is Nearest too.
    const std::vector<std::pair<std::string, platform::Filter>> cases = {
        {"portraits/hero#public", platform::Filter::Linear},
        {"portraits/hero", platform::Filter::Linear},
        {"bg/camp", platform::Filter::Linear},
        {"ui/title", platform::Filter::Linear},
        {"ui/titles", platform::Filter::Nearest},
        {"ui/icons", platform::Filter::Nearest},
        {"units/spear#remake", platform::Filter::Nearest},
        {"portrait/x", platform::Filter::Nearest},
    };
    for (const auto& [key, filter] : cases) {
        SCOPED_TRACE(key);
        LoadJob j = job(JobKind::Texture, key, {"p.png"});
        const LoadOutcome outcome = poll(j);
        ASSERT_TRUE(std::holds_alternative<TextureReady>(outcome));
        EXPECT_EQ(std::get<TextureReady>(outcome).texture->filter(), filter);
    }
}

TEST_F(LoadJobTest, IconIndexFromItsFile) {
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    h.files.add("good.toml", text("tile_size = 8\n[icons]\ngold = [1, 2]\n"));
    // 0xE9 opens a three-byte sequence, but the "]" after it can't continue one. The bad sequence
    // is thus 1 byte long and starts at index 3, after "[", "i" and "c".
    h.files.add("latin1.toml", Bytes{'[', 'i', 'c', 0xE9, ']'});
    // 0xED 0x95 is a valid start of a three-byte character, and the file ends before the third
    // byte. That counts as incomplete rather than invalid, from index 2.
    h.files.add("cut.toml", Bytes{'#', ' ', 0xED, 0x95});
    // This is valid UTF-8 and valid TOML but has no icons table, so the failure comes from reading
    // the index and not from the text check.
    h.files.add("wrong.toml", text("tile_size = 8\n"));

    LoadJob good = job(JobKind::IconIndex, "", {"good.toml"});
    const LoadOutcome loaded = poll(good);
    ASSERT_TRUE(std::holds_alternative<IconIndexReady>(loaded)) << failure(loaded);
    EXPECT_EQ(std::get<IconIndexReady>(loaded).index.icons.at("gold"), (std::array<std::uint32_t, 2>{1, 2}));

    LoadJob latin1 = job(JobKind::IconIndex, "", {"latin1.toml"});
    // The message names gfx/ui/icons.toml although the candidate was latin1.toml: errors in the
    // content carry this fixed name, not the path that was read.
    EXPECT_EQ(failure(poll(latin1)), "gfx/ui/icons.toml: invalid utf-8 sequence of 1 bytes from index 3");
    LoadJob cut = job(JobKind::IconIndex, "", {"cut.toml"});
    EXPECT_EQ(failure(poll(cut)), "gfx/ui/icons.toml: incomplete utf-8 byte sequence from index 2");
    LoadJob wrong = job(JobKind::IconIndex, "", {"wrong.toml"});
    const std::string message = failure(poll(wrong));
    EXPECT_TRUE(message.starts_with("gfx/ui/icons.toml: ")) << message;
    EXPECT_NE(message.find("icons"), std::string::npos) << message;
}

TEST(Utf8Error, NamesTheBadSequenceAndWhereItStarts) {
    // The reported length covers the part of a sequence that was still good. 0xE1 0x80 'x' breaks
    // at its third byte and gives 2, and 0xF0 0x90 0x80 'x' breaks at its fourth and gives 3. A
    // byte that can't lead, such as 0x80, 0xC0 or 0xF5, gives 1, and so does a lead whose second
    // byte is out of range. Input that ends inside a good sequence is incomplete instead and has
    // no length.
    const std::vector<std::pair<Bytes, std::optional<std::string>>> cases = {
        {{'a', 0xEA, 0xB0, 0x80}, std::nullopt},
        {{0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
        {{'a', 0xC0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 1"},
        {{0xE0, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
        {{0xED, 0xA0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {{0xE1, 0x80, 'x'}, "invalid utf-8 sequence of 2 bytes from index 0"},
        {{0xF0, 0x90, 0x80, 'x'}, "invalid utf-8 sequence of 3 bytes from index 0"},
        {{0xF5, 0x80, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
        {{'a', 'b', 0xF0, 0x90}, "incomplete utf-8 byte sequence from index 2"},
        {{0xE0}, "incomplete utf-8 byte sequence from index 0"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(utf8_error(cases[i].first), cases[i].second);
    }
}

TEST_F(LoadJobTest, SoundsDecodeAtOnceAndMayTimeOut) {
    test::WavSpec spec;
    spec.frames = 4;
    h.files.add("a.wav", test::make_wav(spec));
    h.files.add("junk.wav", Bytes{'j', 'u', 'n', 'k'});

    LoadJob ready = job(JobKind::Sound, "sfx/a", {"a.wav"});
    const LoadOutcome made = poll(ready);
    ASSERT_TRUE(std::holds_alternative<SoundReady>(made)) << failure(made);
    // A playable WAV reaches the audio output byte for byte, with no conversion on the way.
    EXPECT_EQ(test::FakeAudio::bytes_of(*std::get<SoundReady>(made).main), test::make_wav(spec));

    // As with pictures, the first file that reads decides: a.wav would play, but junk.wav already
    // ended the search. Bytes that are no WAV go to the Ogg decoder, hence its message.
    LoadJob junk = job(JobKind::Sound, "sfx/a", {"junk.wav", "a.wav"});
    EXPECT_EQ(failure(poll(junk)), "cannot decode audio: not an Ogg stream (no capture pattern)");

    h.audio.hold_sounds(true);
    LoadJob slow = job(JobKind::Sound, "sfx/a", {"a.wav"});
    // The wait for the audio output is counted from this poll at 10.0. At 25.0 exactly 15 seconds
    // have passed, which is still allowed, and 25.001 is past the limit.
    EXPECT_TRUE(std::holds_alternative<LoadPending>(poll(slow, 10.0)));
    EXPECT_TRUE(std::holds_alternative<LoadPending>(poll(slow, 25.0)));  // exactly 15 s
    EXPECT_EQ(failure(poll(slow, 25.001)), "audio decoding timed out");

    h.audio.hold_sounds(false);
    h.audio.refuse_sounds("device lost");
    LoadJob refused = job(JobKind::Sound, "sfx/a", {"a.wav"});
    // The output's own reason is passed on without a prefix.
    EXPECT_EQ(failure(poll(refused)), "device lost");

    LoadJob stray = job(JobKind::Sound, "sfx/a", {});
    // JobDecoding is the stage in which a picture waits for its turn, so a sound job has no way to
    // go on from it. Set by hand here, it must end in a failure and not leave the job pending for
    // good.
    stray.stage = JobDecoding{Bytes{1}};
    EXPECT_EQ(failure(poll(stray)), "unexpected decode stage");
}

// A Vorbis song takes longer than a frame to decode: its job waits on a thread of its own, and a file
// that only looks like one fails there.
TEST_F(LoadJobTest, OggSoundsDecodeInTheBackground) {
    h.files.add("tone.ogg", test::test_file("sound/tone-mono.ogg"));
    // The first four bytes are the capture pattern of an Ogg page, enough to send the file down
    // the background path, while the rest is no valid stream.
    Bytes fake{'O', 'g', 'g', 'S', 0, 1, 2};
    h.files.add("fake.ogg", fake);
    // Polls a job to its end. The loop is bounded, so a thread that never answers shows up as a
    // pending outcome after at least 10 seconds of sleeping and does not hang the run.
    const auto finish = [&](LoadJob& j) {
        LoadOutcome outcome = poll(j);
        // The thread may be done before the first poll returns, so a finished outcome is accepted
        // as well. What must not happen is a job that is pending in some other stage.
        EXPECT_TRUE(std::holds_alternative<JobDecodingSound>(j.stage) ||
                    !std::holds_alternative<LoadPending>(outcome));
        for (int i = 0; i < 10000 && std::holds_alternative<LoadPending>(outcome); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            outcome = poll(j);
        }
        return outcome;
    };
    LoadJob song = job(JobKind::Sound, "bgm/tone", {"tone.ogg"});
    const LoadOutcome made = finish(song);
    ASSERT_TRUE(std::holds_alternative<SoundReady>(made)) << failure(made);
    // Decoding the same file directly gives the expected bytes, so the background path has to
    // produce exactly what decode_sound does.
    const auto wav = decode_sound("bgm/tone", test::test_file("sound/tone-mono.ogg"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(test::FakeAudio::bytes_of(*std::get<SoundReady>(made).main), wav->main);

    LoadJob broken = job(JobKind::Sound, "bgm/fake", {"fake.ogg"});
    // The direct error is wrapped in a LoadFailed so that failure() takes both texts out the same
    // way; decoding on a thread must not change the message.
    EXPECT_EQ(failure(finish(broken)), failure(LoadFailed{decode_sound("bgm/fake", fake).error()}));
}

// Read errors already name their paths, as in "a.png: gone", so they pass unchanged, and only a
// picture's decode error is given "image: " in front.
TEST(DescribeLoadError, OnlyPictureErrorsGetAPrefix) {
    EXPECT_EQ(describe_load_error(LoadErrorSource::Picture, "bad chunk"), "image: bad chunk");
    EXPECT_EQ(describe_load_error(LoadErrorSource::Files, "a.png: gone"), "a.png: gone");
    EXPECT_EQ(describe_load_error(LoadErrorSource::Other, "no voice"), "no voice");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::assets
