#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace kestrel::platform {

// An Ogg Vorbis decoder over bytes in memory, decoding one audio packet at a time to signed 16-bit samples
// interleaved by channel. The bytes must outlive the decoder. Errors are the decoder's own reasons.
class VorbisDecoder {
  public:
    VorbisDecoder(VorbisDecoder&&) noexcept;
    VorbisDecoder& operator=(VorbisDecoder&&) noexcept;
    ~VorbisDecoder();

    // Reads the identification, comment and setup headers.
    [[nodiscard]] static std::expected<VorbisDecoder, std::string> open(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::uint32_t channels() const;
    [[nodiscard]] std::uint32_t sample_rate() const;

    // The samples of the next packet (valid until the next call); an empty piece at the end of the stream.
    [[nodiscard]] std::expected<std::span<const std::int16_t>, std::string> next_packet();

  private:
    struct State;
    explicit VorbisDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kestrel::platform
