/*
 * Sums up each song as a line of hashes to compare music by, and joins pictures and cues into one
 * list of files.
 */
#include "media.hpp"

#include <string_view>

#include <fmt/format.h>

#include "kestrel/script/fingerprint.hpp"

namespace kestrel::media {

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    return script::fnv1a_64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::uint64_t fnv1a(std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        // Low byte first whatever the machine, so the same samples hash alike everywhere.
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return fnv1a(std::span<const std::uint8_t>(bytes));
}

// The key, then the hashes of program, opening and Ogg bytes in that order; zero padding keeps
// each at 16 digits.
std::string music_digest_line(const Song& song, const std::vector<std::int16_t>& opening, const Bytes& ogg) {
    return fmt::format(
        "{} {:016x} {:016x} {:016x}\n", song.key, fnv1a(std::span<const std::uint8_t>(song.program)),
        fnv1a(std::span<const std::int16_t>(opening)), fnv1a(std::span<const std::uint8_t>(ogg)));
}

std::vector<MediaFile> make_still_media(const PackNeeds& needs) {
    std::vector<MediaFile> files = make_pictures(needs);
    // The cues follow the pictures, moved and not copied.
    for (MediaFile& f : make_cues())
        files.push_back(std::move(f));
    return files;
}

}  // namespace kestrel::media
