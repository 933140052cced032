#pragma once

// A small reader of WAV files in memory: the "fmt " chunk and the first "data" chunk after it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kestrel::game::assets::wav {

enum class SampleKind : std::uint8_t { Integer, Float };

struct Format {
    SampleKind kind = SampleKind::Integer;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;  // bits per sample of the container
};

struct File {
    Format format;
    std::span<const std::uint8_t> data;  // the body of the "data" chunk
};

struct Error {
    // Not a RIFF/WAVE file, or its chunks are not laid out as one: the bytes may be another format.
    bool format = false;
    std::string reason;
};

[[nodiscard]] std::expected<File, Error> open(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::game::assets::wav
