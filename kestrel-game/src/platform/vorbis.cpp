#include "kestrel/platform/vorbis.hpp"

#include <climits>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace kestrel::platform {
namespace {

std::string reason_of(int error) {
    switch (error) {
        case VORBIS_need_more_data:
        case VORBIS_unexpected_eof:
            return "unexpected end of the Ogg Vorbis data";
        case VORBIS_outofmem:
            return "out of memory";
        case VORBIS_feature_not_supported:
            return "Vorbis floor type 0 is not supported";
        case VORBIS_too_many_channels:
            return "too many channels";
        case VORBIS_invalid_setup:
            return "invalid Vorbis setup header";
        case VORBIS_invalid_stream:
            return "invalid Vorbis stream";
        case VORBIS_missing_capture_pattern:
            return "not an Ogg stream (no capture pattern)";
        case VORBIS_invalid_stream_structure_version:
            return "unsupported Ogg stream structure version";
        case VORBIS_continued_packet_flag_invalid:
            return "invalid Ogg continued-packet flag";
        case VORBIS_incorrect_stream_serial_number:
            return "Ogg page of another stream";
        case VORBIS_invalid_first_page:
            return "invalid first Ogg page";
        case VORBIS_bad_packet_type:
            return "unexpected Vorbis packet type";
        case VORBIS_ogg_skeleton_not_supported:
            return "Ogg skeleton streams are not supported";
        default:
            return "Ogg Vorbis error " + std::to_string(error);
    }
}

}  // namespace

struct VorbisDecoder::State {
    stb_vorbis* handle = nullptr;
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::vector<std::int16_t> packet;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (handle != nullptr) stb_vorbis_close(handle);
    }
};

VorbisDecoder::VorbisDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VorbisDecoder::VorbisDecoder(VorbisDecoder&&) noexcept = default;
VorbisDecoder& VorbisDecoder::operator=(VorbisDecoder&&) noexcept = default;
VorbisDecoder::~VorbisDecoder() = default;

std::expected<VorbisDecoder, std::string> VorbisDecoder::open(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(std::string("file too large"));
    auto state = std::make_unique<State>();
    int error = VORBIS__no_error;
    // stb_vorbis reads an empty buffer through its pointer all the same; hand it one byte it may look at.
    static const unsigned char nothing = 0;
    const unsigned char* data = bytes.empty() ? &nothing : bytes.data();
    state->handle = stb_vorbis_open_memory(data, static_cast<int>(bytes.size()), &error, nullptr);
    if (state->handle == nullptr) return std::unexpected(reason_of(error));
    const stb_vorbis_info info = stb_vorbis_get_info(state->handle);
    state->channels = info.channels > 0 ? static_cast<std::uint32_t>(info.channels) : 0;
    state->sample_rate = info.sample_rate;
    const auto frame = static_cast<std::size_t>(info.max_frame_size > 0 ? info.max_frame_size : 0);
    state->packet.resize(frame * state->channels);
    return VorbisDecoder(std::move(state));
}

std::uint32_t VorbisDecoder::channels() const {
    return state_->channels;
}

std::uint32_t VorbisDecoder::sample_rate() const {
    return state_->sample_rate;
}

std::expected<std::span<const std::int16_t>, std::string> VorbisDecoder::next_packet() {
    State& s = *state_;
    if (s.channels == 0 || s.packet.empty() || s.packet.size() > static_cast<std::size_t>(INT_MAX))
        return std::span<const std::int16_t>();
    // Reading the error also clears it, so a packet error is seen once, where it happened.
    stb_vorbis_get_error(s.handle);
    const int frames = stb_vorbis_get_frame_short_interleaved(
        s.handle, static_cast<int>(s.channels), s.packet.data(), static_cast<int>(s.packet.size()));
    if (frames <= 0) {
        const int error = stb_vorbis_get_error(s.handle);
        if (error != VORBIS__no_error) return std::unexpected(reason_of(error));
        return std::span<const std::int16_t>();
    }
    return std::span<const std::int16_t>(s.packet.data(), static_cast<std::size_t>(frames) * s.channels);
}

}  // namespace kestrel::platform
