#include "kestrel/platform/vorbis.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "vorbis_impl.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace kestrel::platform {

namespace vorbis {
namespace {

thread_local Heap* current_heap = nullptr;

// What one decoder may hold at once.
constexpr std::size_t kHeapLimit = std::size_t{16} << 20;

}  // namespace

Heap::~Heap() {
    for (const auto& [block, size] : blocks_)
        std::free(block);
}

// Sizes past the limit also catch stb_vorbis's int sizes gone negative, which arrive near the top of the
// range.
void* Heap::allocate(std::size_t size) {
    if (size > kHeapLimit - held_) return nullptr;
    // Zeroed, so that the pointer tables stb_vorbis frees on a failed setup hold nulls where it never got
    // to write.
    void* block = std::calloc(size == 0 ? 1 : size, 1);
    if (block == nullptr) return nullptr;
    try {
        blocks_.emplace(block, size);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    held_ += size;
    return block;
}

void* Heap::reallocate(void* block, std::size_t size) {
    if (block == nullptr) return allocate(size);
    const auto found = blocks_.find(block);
    if (found == blocks_.end() || size > kHeapLimit - (held_ - found->second)) return nullptr;
    void* moved = allocate(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(size, found->second));
    release(block);
    return moved;
}

void Heap::release(void* block) {
    // Only blocks of this heap are freed: a stray pointer from a half-built setup is ignored.
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    held_ -= found->second;
    blocks_.erase(found);
    std::free(block);
}

HeapScope::HeapScope(Heap& heap) : previous_(current_heap) {
    current_heap = &heap;
}

HeapScope::~HeapScope() {
    current_heap = previous_;
}

// stb_vorbis is only called inside a scope; outside one its calls fall through to the C heap.
void* allocate(std::size_t size) {
    if (current_heap != nullptr) return current_heap->allocate(size);
    return size > kHeapLimit ? nullptr : std::malloc(size);
}
void* reallocate(void* block, std::size_t size) {
    if (current_heap != nullptr) return current_heap->reallocate(block, size);
    return size > kHeapLimit ? nullptr : std::realloc(block, size);
}
void release(void* block) {
    if (current_heap != nullptr) {
        current_heap->release(block);
    } else {
        std::free(block);
    }
}

}  // namespace vorbis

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

// The comment header, the stream's second packet, read the way stb_vorbis reads it: the first page holds
// the 30-byte identification header alone, and the comment packet starts on the next page and goes on
// over the pages after it, each marked as continued. The bytes that are there; none when the pages are laid
// out in a way stb_vorbis refuses before it reads any comment.
std::optional<std::vector<std::uint8_t>> comment_packet(std::span<const std::uint8_t> bytes) {
    struct Page {
        std::uint8_t flags;
        std::span<const std::uint8_t> lacing;
        std::span<const std::uint8_t> body;  // what of it the file holds
    };
    std::size_t at = 0;
    const auto next_page = [&]() -> std::optional<Page> {
        if (bytes.size() - at < 27 || bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' ||
            bytes[at + 3] != 'S' || bytes[at + 4] != 0)
            return std::nullopt;
        const std::size_t segments = bytes[at + 26];
        if (bytes.size() - at - 27 < segments) return std::nullopt;
        Page page{bytes[at + 5], bytes.subspan(at + 27, segments), {}};
        std::size_t body = 0;
        for (const std::uint8_t lace : page.lacing)
            body += lace;
        const std::size_t start = at + 27 + segments;
        page.body = bytes.subspan(start, std::min(body, bytes.size() - start));
        at = start + page.body.size();
        return page;
    };
    const std::optional<Page> first = next_page();
    if (!first || first->lacing.size() != 1 || first->lacing[0] != 30) return std::nullopt;
    std::vector<std::uint8_t> packet;
    for (bool first_of_packet = true;; first_of_packet = false) {
        const std::optional<Page> page = next_page();
        if (!page) return packet;
        // stb_vorbis checks the continued flag on the pages after the first of the packet only.
        if (!first_of_packet && (page->flags & 1) == 0) return std::nullopt;
        std::size_t offset = 0;
        for (const std::uint8_t lace : page->lacing) {
            const std::size_t take = std::min<std::size_t>(lace, page->body.size() - offset);
            packet.insert(packet.end(), page->body.begin() + static_cast<std::ptrdiff_t>(offset),
                          page->body.begin() + static_cast<std::ptrdiff_t>(offset + take));
            offset += take;
            if (take < lace || lace < 255) return packet;  // the file ends here, or the packet does
        }
    }
}

// stb_vorbis trusts the vendor length, the comment count and every comment length of the comment header:
// a count near 2^29 wraps its table's size and it writes past the table. Every length must fit the bytes
// that follow it.
bool comments_fit(std::span<const std::uint8_t> packet) {
    if (packet.size() < 7) return true;  // stb_vorbis refuses what is not a comment header by itself
    std::size_t at = 7;
    const auto length = [&]() -> std::optional<std::uint64_t> {
        if (packet.size() - at < 4) return std::nullopt;
        const std::uint64_t v = std::uint32_t{packet[at]} | std::uint32_t{packet[at + 1]} << 8 |
                                std::uint32_t{packet[at + 2]} << 16 | std::uint32_t{packet[at + 3]} << 24;
        at += 4;
        return v;
    };
    const auto vendor = length();
    if (!vendor || *vendor > packet.size() - at) return false;
    at += static_cast<std::size_t>(*vendor);
    const auto count = length();
    if (!count || *count > (packet.size() - at) / 4) return false;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto size = length();
        if (!size || *size > packet.size() - at) return false;
        at += static_cast<std::size_t>(*size);
    }
    return true;
}

}  // namespace

struct VorbisDecoder::State {
    vorbis::Heap heap;  // outlives the handle, which it frees last
    stb_vorbis* handle = nullptr;
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::vector<std::int16_t> packet;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        const vorbis::HeapScope scope(heap);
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
    // stb_vorbis reads an empty buffer through its pointer all the same; hand it one byte it may look at.
    static const unsigned char nothing = 0;
    const unsigned char* data = bytes.empty() ? &nothing : bytes.data();
    if (const auto comments = comment_packet(bytes); comments && !comments_fit(*comments))
        return std::unexpected(std::string("invalid Vorbis comment header"));
    const vorbis::HeapScope scope(state->heap);
    int error = VORBIS__no_error;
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
    const vorbis::HeapScope scope(s.heap);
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
