/*
 * Builds WAV files in memory, byte by byte, and reads numbers back out of them. The put functions
 * append little-endian fields to the caller's vector, and the body functions return chunk contents
 * without a header. make_wav frames each body with put_chunk, then lets riff add the outer header,
 * whose size needs the finished chunks.
 */
#include "support/wav.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrel::test {

void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<std::uint8_t>(v >> s));
}

void put_id(Bytes& out, const char* id) {
    // Byte by byte: g++ 12's release build misreads a range insert at the end of the vector as an overflow.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
}

void put_chunk(Bytes& out, const char* id, const Bytes& body) {
    put_id(out, id);
    // The size leaves out the pad byte: a 5-byte body is recorded as 5 but takes 6 bytes after the
    // header.
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
}

Bytes fmt_body(const WavSpec& spec) {
    // Bits round up to whole bytes, so 12-bit stereo gives 2 * 2 = 4.
    const std::uint16_t block =
        spec.block_align.value_or(static_cast<std::uint16_t>(spec.channels * ((spec.bits + 7) / 8)));
    Bytes body;
    put_u16(body, spec.format);
    put_u16(body, spec.channels);
    put_u32(body, spec.rate);
    put_u32(body, spec.rate * block);
    put_u16(body, block);
    put_u16(body, spec.bits);
    // The extension's 22 bytes are 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format, whose first two bytes hold the format tag.
    if (spec.format == 0xFFFE) {
        put_u16(body, 22);
        put_u16(body, spec.bits);
        put_u32(body, spec.channels == 2 ? 3 : 4);
        put_u16(body, 1);  // PCM
        for (std::uint8_t b :
             {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            body.push_back(b);
    }
    return body;
}

Bytes data_body(const WavSpec& spec) {
    if (spec.data) return *spec.data;
    const std::uint16_t block =
        spec.block_align.value_or(static_cast<std::uint16_t>(spec.channels * ((spec.bits + 7) / 8)));
    Bytes body(std::size_t{spec.frames} * block);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return body;
}

Bytes smpl_body(std::uint32_t type, std::uint32_t start, std::uint32_t end) {
    Bytes body;
    for (int i = 0; i < 7; ++i)
        put_u32(body, 0);  // maker .. SMPTE offset
    put_u32(body, 1);      // loops
    put_u32(body, 0);      // sampler data
    put_u32(body, 0);      // cue point id
    put_u32(body, type);
    put_u32(body, start);
    put_u32(body, end);
    put_u32(body, 0);  // fraction
    put_u32(body, 0);  // play count
    return body;
}

Bytes riff(const Bytes& chunks) {
    Bytes out;
    put_id(out, "RIFF");
    // The extra 4 counts "WAVE"; the identifier and the size field itself are not counted.
    put_u32(out, static_cast<std::uint32_t>(chunks.size() + 4));
    put_id(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

Bytes make_wav(const WavSpec& spec) {
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt_body(spec));
    // Adds nothing when no loop type is set, so either call below may run regardless.
    const auto smpl = [&] {
        if (spec.loop_type)
            put_chunk(chunks, "smpl", smpl_body(*spec.loop_type, spec.loop_start, spec.loop_end));
    };
    if (spec.smpl_before_data) smpl();
    put_chunk(chunks, "data", data_body(spec));
    if (!spec.smpl_before_data) smpl();
    return riff(chunks);
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    // Each byte is widened before its shift so the top one cannot land in a signed int's sign bit;
    // at() throws when the bytes run out.
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
           std::uint32_t{b.at(at + 3)} << 24;
}

std::uint16_t u16_at(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

Bytes test_file(const std::string& relative) {
    std::ifstream in(std::string(KESTREL_TEST_DATA) + "/" + relative, std::ios::binary);
    if (!in) throw std::runtime_error("missing test file " + relative);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrel::test
