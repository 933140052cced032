#pragma once

// The base pack's media, made from code and fixed seeds: every picture with its definition file, the
// sound cues and the music. Each maker returns files by their path inside the pack.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "raster.hpp"

namespace kestrel::media {

struct MediaFile {
    MediaFile(std::string path_, Bytes bytes_, Image image_ = {})
        : path(std::move(path_)), bytes(std::move(bytes_)), image(std::move(image_)) {}

    std::string path;  // inside the pack, "/"-separated
    Bytes bytes;
    Image image;  // the picture the bytes encode; empty for other files
};

MediaFile picture_file(std::string path, Image image);

// Every picture side by side at twice its size, with the pack's pictures in path order.
Image contact_sheet(const std::vector<MediaFile>& files, int scale = 2, int width = 1600);

// What the pack's data asks of its media: the portraits of its officers, the drama backgrounds, the music
// tracks, the strategies' effects and the items' icons.
struct PackNeeds {
    std::vector<std::string> officers;           // portrait keys
    std::map<std::string, std::string> classes;  // portrait key to the officer's class, where known
    std::vector<std::string> backgrounds;
    std::vector<std::string> tracks;
    std::vector<std::string> effects;
    std::vector<std::string> icons;
    std::vector<std::string> duels;  // the backgrounds of the dramas' duels
};

// What the pack at `dir` needs, read from its own files: the portraits of officers.toml, the music of the
// battle files, the backgrounds and music of the drama scripts, the effects of rules/strategies.toml and
// the icons of rules/items.toml, with the fixed ones the screens always ask for. Each list is sorted and
// holds every name once.
PackNeeds read_pack_needs(const std::filesystem::path& dir);

// The 19 class families, then the sprite of a confused unit.
const std::vector<std::string>& sprite_keys();
// The 20 terrain ids of the base pack.
const std::vector<std::string>& terrain_ids();
// The 22 sound cue names.
const std::vector<std::string>& cue_names();

std::vector<MediaFile> make_tiles();
std::vector<MediaFile> make_units();
// One walking frame (0 or 1) of a remake unit kind for side 0 (player), 1 (ally) or 2 (enemy), facing right.
Image remake_unit_frame(const std::string& kind, int side, int frame);
// The remake art's sheets and atlas texts, built into the converter: objects.png, objects.atlas, units.png
// and units.atlas.
std::vector<MediaFile> make_remake_art();
// The duel stage: the two mounted fighters' strips of 15 poses, facing right, and the duels' backgrounds.
std::vector<MediaFile> make_duel(const PackNeeds& needs);
std::vector<MediaFile> make_icons(const PackNeeds& needs);
// "ui/flags": the commander's flag of each side, four frames of it waving.
std::vector<MediaFile> make_flags();
std::vector<MediaFile> make_effects(const PackNeeds& needs);
std::vector<MediaFile> make_portraits(const PackNeeds& needs);
std::vector<MediaFile> make_backgrounds(const PackNeeds& needs);
// The title picture and the logo: the two words of the name in the logo's capitals (letters it lacks are
// left blank).
std::vector<MediaFile> make_title();
Image logo(std::string_view first, std::string_view second);
// A scene of `width` x `height` cut from the middle and bottom of the full-screen background `name`.
Image scene_cut(const std::string& name, int width, int height);

// Every picture and definition file above.
std::vector<MediaFile> make_pictures(const PackNeeds& needs);

// Mono 16-bit samples at `kCueRate`.
inline constexpr std::uint32_t kCueRate = 22050;
std::vector<std::int16_t> synthesise_cue(const std::string& name);
Bytes mono_wav(const std::vector<std::int16_t>& samples, std::uint32_t rate);
std::vector<MediaFile> make_cues();

struct Song {
    std::string key;
    bool loops = true;  // false: a jingle played once
    Bytes program;      // the assembled song
};
std::vector<Song> compose_songs(const PackNeeds& needs);

inline constexpr std::uint32_t kMusicRate = 22050;
// The samples a track plays: for a looping song one whole loop period, which the player repeats from
// its first sample; for a jingle the song once, faded to silence at its very end.
[[nodiscard]] std::expected<std::vector<std::int16_t>, std::string> render_track(const Song& song);
// The first `seconds` of the song from time 0, for quick checks.
[[nodiscard]] std::expected<std::vector<std::int16_t>, std::string> render_opening(const Song& song,
                                                                                   double seconds);
// Ogg Vorbis with a fixed stream serial, so the same samples always give the same file.
[[nodiscard]] std::expected<Bytes, std::string> encode_ogg(const std::vector<std::int16_t>& samples,
                                                           std::uint32_t rate);
[[nodiscard]] std::expected<std::vector<std::int16_t>, std::string> decode_ogg(const Bytes& ogg);

// 64-bit FNV-1a, for the music digest.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes);
std::uint64_t fnv1a(std::span<const std::int16_t> samples);

// How long the opening that the digest pins lasts.
inline constexpr double kOpeningSeconds = 2.0;
// One line per song: key, hash of the program, of its opening and of its Ogg file.
std::string music_digest_line(const Song& song, const std::vector<std::int16_t>& opening, const Bytes& ogg);

// Everything but the music: pictures, definition files and cues.
std::vector<MediaFile> make_still_media(const PackNeeds& needs);

}  // namespace kestrel::media
