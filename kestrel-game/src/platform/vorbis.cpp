#include "kestrel/platform/vorbis.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "vorbis_impl.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace kestrel::platform {

namespace vorbis {
namespace {

thread_local Heap* current_heap = nullptr;

}  // namespace

// What one decoder may hold at once.
constexpr std::size_t kHeapLimit = std::size_t{16} << 20;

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

// Reads the start of a stream with stb_vorbis's own page and packet rules, quirks included: a page of no
// segments goes on with the segment lengths of the page before it, and a read past the end of the data
// gives a zero byte. A check that assembled the packets any other way would pass headers on which
// stb_vorbis then reads other numbers.
class StbPacketReader {
  public:
    static constexpr int kEndOfPacket = -1;

    explicit StbPacketReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Whether a packet read has met the packet's end.
    bool ended() const { return ended_; }

    int get8() {
        if (at_ >= bytes_.size()) return 0;
        return bytes_[at_++];
    }
    std::uint32_t get32() {
        std::uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8)
            v |= static_cast<std::uint32_t>(get8()) << shift;
        return v;
    }
    bool start_page() {
        if (get8() != 'O' || get8() != 'g' || get8() != 'g' || get8() != 'S') return false;
        if (get8() != 0) return false;
        page_flag_ = get8();
        for (int i = 0; i < 5; ++i)
            (void)get32();
        segment_count_ = get8();
        // A page whose segment table the data does not hold is refused, and the table is left as it was.
        if (bytes_.size() - at_ < static_cast<std::size_t>(segment_count_)) return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), segment_count_, segments_.begin());
        at_ += segment_count_;
        next_seg_ = 0;
        return true;
    }
    int page_flag() const { return page_flag_; }
    int segment_count() const { return segment_count_; }
    int segment(int i) const { return segments_[static_cast<std::size_t>(i)]; }

    void start_packet() {
        last_seg_ = false;
        bytes_in_seg_ = 0;
    }
    // The length of the packet's next segment; 0 at the packet's end or where stb_vorbis fails.
    int next_segment() {
        if (last_seg_) return 0;
        if (next_seg_ == -1) {
            if (!start_page()) {
                last_seg_ = true;
                return 0;
            }
            if ((page_flag_ & 1) == 0) return 0;
        }
        const int len = segments_[static_cast<std::size_t>(next_seg_++)];
        if (len < 255) last_seg_ = true;
        if (next_seg_ >= segment_count_) next_seg_ = -1;
        bytes_in_seg_ = len;
        return len;
    }
    int get8_packet() {
        if (bytes_in_seg_ == 0 && (last_seg_ || next_segment() == 0)) {
            ended_ = true;
            return kEndOfPacket;
        }
        --bytes_in_seg_;
        return get8();
    }
    // As stb_vorbis sums four packet bytes into an int, end-of-packet markers included.
    std::int32_t get32_packet() {
        std::uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8)
            v += static_cast<std::uint32_t>(get8_packet()) << shift;
        return static_cast<std::int32_t>(v);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::array<std::uint8_t, 256> segments_{};
    int segment_count_ = 0;
    int next_seg_ = -1;
    int page_flag_ = 0;
    bool last_seg_ = false;
    int bytes_in_seg_ = 0;
    bool ended_ = false;
};

// stb_vorbis's default channel limit, which the header-only part does not show.
constexpr int kMaxChannels = 16;

bool vorbis_magic(StbPacketReader& in) {
    for (const char c : std::string_view("vorbis"))
        if (in.get8() != c) return false;
    return true;
}

bool vorbis_magic_in_packet(StbPacketReader& in) {
    for (const char c : std::string_view("vorbis"))
        if (in.get8_packet() != c) return false;
    return true;
}

std::size_t setup_block(std::int64_t size) {
    return static_cast<std::size_t>((size + 7) & ~std::int64_t{7});
}

// stb_vorbis trusts the vendor length, the comment count and every comment length of the comment header:
// a count near 2^29 wraps its table's size and it writes past the table, and a table the decoder's heap
// refuses leaves a count its cleanup walks through a null table. Whether the comment header, read as
// stb_vorbis reads it, holds every byte its lengths promise and asks for blocks the heap will give. A
// stream that stb_vorbis refuses before it reaches the comments passes, so that its own reason is told.
bool comment_header_safe(std::span<const std::uint8_t> bytes) {
    StbPacketReader in(bytes);
    // The identification header, on a first page of one 30-byte segment, read as plain bytes.
    if (!in.start_page()) return true;
    if ((in.page_flag() & 2) == 0 || (in.page_flag() & 5) != 0) return true;
    if (in.segment_count() != 1 || in.segment(0) != 30) return true;
    if (in.get8() != 1 || !vorbis_magic(in) || in.get32() != 0) return true;
    const int channels = in.get8();
    if (channels == 0 || channels > kMaxChannels || in.get32() == 0) return true;
    for (int i = 0; i < 3; ++i)
        (void)in.get32();
    const int blocks = in.get8();
    const int log0 = blocks & 15;
    const int log1 = blocks >> 4;
    if (log0 < 6 || log0 > 13 || log1 < 6 || log1 > 13 || log0 > log1) return true;
    if ((in.get8() & 1) == 0) return true;

    // The comment packet. Nothing is allocated before it, so the heap holds only what it asks for.
    if (!in.start_page()) return true;
    in.start_packet();
    if (in.next_segment() == 0) return true;
    if (in.get8_packet() != 3 || !vorbis_magic_in_packet(in)) return true;
    // A length the packet cannot hold means the header is damaged: stb_vorbis would read on with numbers
    // made of end-of-packet markers.
    const auto skip = [&](std::int32_t n) {
        for (std::int32_t i = 0; i < n && !in.ended(); ++i)
            (void)in.get8_packet();
        return !in.ended();
    };
    const std::int32_t vendor = in.get32_packet();
    if (in.ended() || vendor < 0 || vendor == INT32_MAX) return false;
    std::size_t held = setup_block(std::int64_t{vendor} + 1);
    if (held > vorbis::kHeapLimit) return true;  // refused with nothing to clean up: "out of memory"
    if (!skip(vendor)) return false;
    const std::int32_t count = in.get32_packet();
    if (in.ended() || count < 0) return false;
    held += setup_block(std::int64_t{count} * 8);
    if (held > vorbis::kHeapLimit) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t size = in.get32_packet();
        if (in.ended() || size < 0 || size == INT32_MAX) return false;
        held += setup_block(std::int64_t{size} + 1);
        // A comment the heap refuses ends the setup; its table was zeroed, so the cleanup frees nulls.
        if (held > vorbis::kHeapLimit) return true;
        if (!skip(size)) return false;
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
    if (!comment_header_safe(bytes)) return std::unexpected(std::string("invalid Vorbis comment header"));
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
