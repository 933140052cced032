/*
 * Converts 16-bit samples to an Ogg Vorbis file held in memory, and back. The encoder writes one
 * channel: samples go in by chunks, come out as blocks, then packets, then pages, and each page is
 * appended to the output bytes. The decoder lets vorbisfile pull from a byte buffer through a read
 * callback. Failures are returned as text in the expected result.
 */
#include <cstring>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "media.hpp"

// Ogg Vorbis through libvorbis. The stream serial is fixed, so that the same samples always make the same
// file and the committed music can be checked byte for byte.

namespace kestrel::media {
namespace {

constexpr int kSerial = 0x4B45;  // any fixed value
// Base quality for variable bitrate; libvorbis takes about -0.1 to 1.0, so this is near the
// small-file end.
constexpr float kQuality = 0.1f;

// The page only points into memory owned by the stream, so both parts must be copied before the
// next call on that stream.
void append_page(Bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

struct MemoryFile {
    // Borrowed, so the bytes must outlive the decoder that reads them.
    const Bytes* data;
    std::size_t pos = 0;
};

// Follows the contract of fread: with 100 bytes left and 2048 items of size 1 wanted, it copies
// 100 and returns 100, and the next call returns 0, which means the end.
std::size_t read_cb(void* ptr, std::size_t size, std::size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    const std::size_t want = size * count;
    const std::size_t have = f->data->size() - f->pos;
    const std::size_t n = std::min(want, have);
    std::memcpy(ptr, f->data->data() + f->pos, n);
    f->pos += n;
    return size ? n / size : 0;
}

}  // namespace

std::expected<Bytes, std::string> encode_ogg(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, static_cast<long>(rate), kQuality) != 0) {
        // Only the info struct has been set up at this point, so it is all there is to release.
        vorbis_info_clear(&info);
        return std::unexpected(std::string("vorbis: the encoder refused the format"));
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "kestrel-media-gen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    // Each state builds on the one before: info, then dsp, then block. The clearing at the end
    // runs the other way round.
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerial);

    Bytes out;
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    // Flushing forces the three headers out even on a part-filled page, because Vorbis audio must
    // begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        append_page(out, page);

    constexpr std::size_t chunk = 4096;
    std::size_t at = 0;
    bool eos = false;
    while (!eos) {
        // 10000 samples go in as 4096, 4096 and 1808; the fourth pass gets 0.
        const std::size_t n = std::min(chunk, samples.size() - at);
        if (n == 0) {
            // A count of zero tells the encoder that the input has ended, so it can finish its
            // last blocks and mark the final packet.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // Scales to the float range of the encoder: -32768 becomes -1.0 and 32767 just under
            // 1.0.
            for (std::size_t k = 0; k < n; ++k)
                buffer[0][k] = static_cast<float>(samples[at + k]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is requested here, since the bitrate manager takes the block and hands out
            // the packets in the loop below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Gives a page only once enough data has gathered; the remainder waits in the
                // stream for later packets.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append_page(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything is written; flush what the stream still holds.
            while (ogg_stream_flush(&stream, &page) != 0) {
                append_page(out, page);
                if (ogg_page_eos(&page)) eos = true;
            }
            // Ends the loop even if no page carried the end mark, as there are no samples left to
            // feed.
            eos = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::expected<std::vector<std::int16_t>, std::string> decode_ogg(const Bytes& ogg) {
    MemoryFile file{&ogg};
    OggVorbis_File vf;
    // Without seek and tell the stream is read strictly forwards, and without close the buffer
    // stays with the caller.
    const ov_callbacks callbacks{read_cb, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        return std::unexpected(std::string("vorbis: not an Ogg Vorbis stream"));
    std::vector<std::int16_t> out;
    char buffer[8192];
    int section = 0;
    for (;;) {
        // Asks for little-endian, 2-byte, signed samples. The result is a byte count, 0 at the
        // end, or negative on an error, which discards everything decoded so far.
        const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n < 0) {
            ov_clear(&vf);
            return std::unexpected(std::string("vorbis: a damaged packet"));
        }
        if (n == 0) break;
        // Joins the low byte with the high one: 0x34 and 0x12 give 0x1234, and 0xFF twice gives
        // -1. The unsigned casts keep a low byte above 0x7F from spilling its sign into the high
        // half.
        for (long k = 0; k + 1 < n; k += 2)
            out.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(buffer[k]) |
                                                    (static_cast<std::uint8_t>(buffer[k + 1]) << 8)));
    }
    ov_clear(&vf);
    return out;
}

}  // namespace kestrel::media
