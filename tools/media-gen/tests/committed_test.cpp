// The committed media are the generator's output: regenerate and compare byte for byte. The music is
// checked through its digest (the song programs and their openings are regenerated here; the whole
// renderings are compared by scripts/media.sh in a release build, where they take seconds).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "media.hpp"

namespace kestrel::media {
namespace {

// The build sets this path. The paths the generator puts in its files are relative to it, so
// joining the two gives the committed file.
const std::filesystem::path kPack = KESTREL_PACK_DIR;

// The stream buffer iterators copy raw bytes and skip no whitespace. A file that can't be opened
// gives an empty result, not an error, so a caller that must tell a missing file apart has to
// check for empty.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each column is a hash in the form hex() writes: of the song's program bytes, of its opening
// samples, and of the committed ogg file.
struct DigestRow {
    std::string program, opening, ogg;
};

// Each row is four words split by whitespace: key, program, opening, ogg. A missing file gives an
// empty map, an incomplete last row is dropped, and a repeated key keeps its last row.
std::map<std::string, DigestRow> read_digest() {
    std::ifstream in(std::filesystem::path(KESTREL_MEDIA_DIR) / "music.digest");
    std::map<std::string, DigestRow> rows;
    std::string key;
    DigestRow row;
    while (in >> key >> row.program >> row.opening >> row.ogg)
        rows[key] = row;
    return rows;
}

// Pads to 16 digits so that the text compares equal to the digest's: 255 becomes 00000000000000ff.
// The width holds for one output only, so it is set just before the value.
std::string hex(std::uint64_t v) {
    std::ostringstream out;
    out << std::hex;
    out.width(16);
    out.fill('0');
    out << v;
    return out.str();
}

TEST(CommittedMedia, StillMediaAreWhatTheGeneratorMakes) {
    for (const MediaFile& f : make_still_media(read_pack_needs(kPack))) {
        SCOPED_TRACE(f.path);
        const Bytes committed = read_file(kPack / f.path);
        // Stops here for a missing file, so that it isn't reported as differing content.
        ASSERT_FALSE(committed.empty()) << "not committed";
        EXPECT_TRUE(committed == f.bytes)
            << "differs from the generator's output: run scripts/media.sh --write";
    }
}

TEST(CommittedMedia, RemakeArtIsWhatTheGeneratorMakes) {
    for (const MediaFile& f : make_remake_art()) {
        SCOPED_TRACE(f.path);
        // A missing file reads as empty and so fails against any picture with bytes in it.
        EXPECT_TRUE(read_file(std::filesystem::path(KESTREL_REMAKE_ART_DIR) / f.path) == f.bytes)
            << "differs from the generator's output: run scripts/media.sh --write";
    }
}

// The reverse of the tests above: a file left behind after its scene, cue or song was renamed
// matches nothing in the set and fails here.
TEST(CommittedMedia, EveryMediaFileOfThePackComesFromTheGenerator) {
    std::set<std::string> made;
    for (const MediaFile& f : make_still_media(read_pack_needs(kPack)))
        made.insert(f.path);
    for (const Song& s : compose_songs(read_pack_needs(kPack)))
        made.insert("bgm/" + s.key + ".ogg");
    // All three folders must exist, as the iterator throws on a missing one.
    for (const char* folder : {"gfx", "sfx", "bgm"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kPack / folder)) {
            if (!entry.is_regular_file()) continue;
            // The generic form uses forward slashes on every platform, as the generator's paths
            // do.
            const std::string path = std::filesystem::relative(entry.path(), kPack).generic_string();
            EXPECT_TRUE(made.contains(path)) << path << " is not made by the generator";
        }
}

TEST(CommittedMedia, MusicMatchesItsDigest) {
    const auto digest = read_digest();
    const auto songs = compose_songs(read_pack_needs(kPack));
    // Catches rows whose song is gone; the lookup in the loop catches songs without a row.
    EXPECT_EQ(digest.size(), songs.size());
    for (const Song& song : songs) {
        SCOPED_TRACE(song.key);
        const auto row = digest.find(song.key);
        ASSERT_NE(row, digest.end());
        EXPECT_EQ(hex(fnv1a(std::span<const std::uint8_t>(song.program))), row->second.program);
        const auto opening = render_opening(song, kOpeningSeconds);
        ASSERT_TRUE(opening) << opening.error();
        EXPECT_EQ(hex(fnv1a(std::span<const std::int16_t>(*opening))), row->second.opening);
        const Bytes ogg = read_file(kPack / ("bgm/" + song.key + ".ogg"));
        // The ogg is hashed as it lies on disk and isn't encoded again here, so this only ties the
        // file to its digest row.
        EXPECT_EQ(hex(fnv1a(std::span<const std::uint8_t>(ogg))), row->second.ogg);
    }
}

TEST(CommittedMedia, TracksLoopWithoutAClickAndNeverClip) {
    for (const Song& song : compose_songs(read_pack_needs(kPack))) {
        SCOPED_TRACE(song.key);
        const auto samples = decode_ogg(read_file(kPack / ("bgm/" + song.key + ".ogg")));
        ASSERT_TRUE(samples) << samples.error();
        ASSERT_FALSE(samples->empty());
        const double seconds = static_cast<double>(samples->size()) / kMusicRate;
        int peak = 0;
        // Widening to int first keeps the lowest sample exact: -32768 gives a peak of 32768, which
        // fails the limit below.
        for (std::int16_t s : *samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_LT(peak, 32767);
        EXPECT_GT(peak, 3000) << "hardly audible";
        if (song.loops) {
            EXPECT_GE(seconds, 60.0);
            // The player goes from the last sample straight back to the first.
            EXPECT_LE(std::abs(static_cast<int>(samples->back()) - static_cast<int>(samples->front())), 64);
        } else {
            // A jingle doesn't return to its start, so only its last sample has to lie near zero.
            EXPECT_LE(std::abs(static_cast<int>(samples->back())), 64) << "the jingle stops on a step";
        }
    }
}

TEST(CommittedMedia, ThePackStaysSmall) {
    std::uintmax_t total = 0;
    // Files under a fonts folder don't count towards the limit of 20 * 1024 * 1024 = 20971520
    // bytes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kPack))
        if (entry.is_regular_file() && entry.path().generic_string().find("/fonts/") == std::string::npos)
            total += entry.file_size();
    EXPECT_LT(total, 20u * 1024u * 1024u);
}

// Not a check: the contact sheet of every picture lands in the build tree for people to look at.
TEST(CommittedMedia, WritesTheContactSheet) {
    const auto files = make_pictures(read_pack_needs(kPack));
    const Bytes png = encode_indexed_png(contact_sheet(files));
    // The build folder must already exist: the stream creates the file but no folders.
    std::ofstream out(std::filesystem::path(KESTREL_BUILD_DIR) / "media-contact-sheet.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_TRUE(static_cast<bool>(out));
}

}  // namespace
}  // namespace kestrel::media
