#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// WAV files made in code for the sound tests.
namespace kestrel::test {

using Bytes = std::vector<std::uint8_t>;

struct WavSpec {
    std::uint16_t format = 1;  // 1 PCM, 3 float, 0xFFFE extensible
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::optional<std::uint16_t> block_align;  // channels x bytes per sample when not given
    std::uint32_t frames = 0;                  // filled with a counting pattern
    std::optional<Bytes> data;                 // the data body instead of `frames`
    // A "smpl" chunk with one loop: type, start frame, end frame (inclusive).
    std::optional<std::uint32_t> loop_type;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    bool smpl_before_data = false;
};

void put_u16(Bytes& out, std::uint16_t v);
void put_u32(Bytes& out, std::uint32_t v);
void put_id(Bytes& out, const char* id);
// A chunk: identifier, body and its pad byte.
void put_chunk(Bytes& out, const char* id, const Bytes& body);

[[nodiscard]] Bytes fmt_body(const WavSpec& spec);
[[nodiscard]] Bytes data_body(const WavSpec& spec);
[[nodiscard]] Bytes smpl_body(std::uint32_t type, std::uint32_t start, std::uint32_t end);
// "RIFF", its size, "WAVE" and the chunks as given.
[[nodiscard]] Bytes riff(const Bytes& chunks);
[[nodiscard]] Bytes make_wav(const WavSpec& spec);

[[nodiscard]] std::uint32_t u32_at(const Bytes& b, std::size_t at);
[[nodiscard]] std::uint16_t u16_at(const Bytes& b, std::size_t at);

// A file of the tests' data directory.
[[nodiscard]] Bytes test_file(const std::string& relative);

}  // namespace kestrel::test
