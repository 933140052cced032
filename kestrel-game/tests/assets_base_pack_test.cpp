// The base pack's sounds and icon index through the game's own asset code: every cue and every track
// decodes as the asset store decodes it, the music plays whole (its loop is the whole file) and the index
// names every icon the screens draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/game/assets/icon_index.hpp"
#include "kestrel/game/assets/sound.hpp"

namespace kestrel::game::assets {
namespace {
namespace KESTREL_UNITY_ID {

// The build has to define the macro as the path of the pack's folder.
const std::filesystem::path kPack = KESTREL_PACK_DIR;

// A file that cannot be opened gives an empty result and no error, which is why the sound tests
// check for empty bytes before they decode.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit mono samples of a WAV file whose data chunk follows a 16-byte "fmt " chunk.
std::vector<std::int16_t> samples_of(const Bytes& wav) {
    std::vector<std::int16_t> out;
    // The samples start at 44: 12 bytes of RIFF header, 8 + 16 for the "fmt " chunk and 8 for the
    // data chunk's header. Each is stored low byte first, so 0x34 0x12 becomes 0x1234, and 0xFF
    // 0xFF becomes -1. A lone last byte is skipped, and a shorter file gives no samples.
    for (std::size_t k = 44; k + 1 < wav.size(); k += 2)
        out.push_back(static_cast<std::int16_t>(wav[k] | (wav[k + 1] << 8)));
    return out;
}

TEST(BasePackSounds, EveryCueDecodesAndStaysBelowFullScale) {
    const char* cues[] = {"cursor",    "confirm",   "cancel",      "error",   "step",    "hit",
                          "hit_heavy", "slash",     "arrow",       "fire",    "water",   "rock",
                          "heal",      "morale_up", "morale_down", "confuse", "retreat", "victory",
                          "defeat",    "levelup",   "treasure",    "phase"};
    for (const char* cue : cues) {
        SCOPED_TRACE(cue);
        const Bytes bytes = read_file(kPack / "sfx" / (std::string(cue) + ".wav"));
        ASSERT_FALSE(bytes.empty());
        const auto decoded = decode_sound(std::string("sfx/") + cue, bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_FALSE(decoded->intro);
        int peak = 0;
        // Widened to int first, since the magnitude of -32768 does not fit into 16 bits.
        for (std::int16_t s : samples_of(decoded->main))
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        // A sample at either end of the range suggests clipping, so 32767, -32767 and -32768 all
        // fail.
        EXPECT_LT(peak, 32767);
    }
}

TEST(BasePackSounds, MusicDecodesAndLoopsAsAWhole) {
    std::vector<std::string> tracks;
    for (const auto& entry : std::filesystem::directory_iterator(kPack / "bgm"))
        if (entry.path().extension() == ".ogg") tracks.push_back(entry.path().stem().string());
    // A directory is listed in no particular order; sorting keeps the order of the failures
    // stable.
    std::sort(tracks.begin(), tracks.end());
    // Without a minimum, an empty folder would let the loop below pass with nothing checked.
    ASSERT_GE(tracks.size(), 7u);
    for (const std::string& track : tracks) {
        SCOPED_TRACE(track);
        const Bytes bytes = read_file(kPack / "bgm" / (track + ".ogg"));
        ASSERT_FALSE(bytes.empty());
        const auto decoded = decode_sound("bgm/" + track, bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_FALSE(decoded->intro) << "an Ogg track plays whole";
        const auto samples = samples_of(decoded->main);
        ASSERT_FALSE(samples.empty());
        if (track != "victory" && track != "defeat") {
            // 60 x 22050 is 1,323,000 samples, one minute at 22050 samples per second.
            EXPECT_GE(samples.size(), 60u * 22050u);
            // When the track repeats, its last sample is followed by its first, so a large step
            // between them would be heard as a click.
            EXPECT_LE(std::abs(static_cast<int>(samples.back()) - static_cast<int>(samples.front())), 64);
        }
    }
}

TEST(BasePackIcons, TheIndexNamesEveryIconTheScreensDraw) {
    const Bytes text = read_file(kPack / "gfx/ui/icons.toml");
    // The view points into `text` without copying, so the bytes must stay alive during the call.
    const auto index =
        IconIndex::from_toml_str(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->tile_size, 16u);
    for (const char* name :
         {"gold",        "hp",     "mp",      "atk",       "def",         "move",          "exp",
          "lord",        "weapon", "armor",   "accessory", "consumable",  "fire",          "water",
          "earth",       "heal",   "confuse", "morale_up", "morale_down", "weather_clear", "weather_cloudy",
          "weather_rain"})
        EXPECT_TRUE(index->icons.contains(name)) << name;
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::assets
