/*
 * Writes LS11 archives for tests, from single bits up to the whole file. write_ls11 builds one
 * dictionary from the bytes of all entries, compresses those not marked as stored, and hands the
 * results to write_ls11_raw, which lays out header, dictionary, directory and data. The
 * compressors turn content into numbers, either literals or matches, and Ls11BitWriter::code gives
 * small numbers the shorter codes. write_ls11_raw does not check data against decoded_size, so a
 * caller can write entries whose sizes disagree.
 */
#include "support/ls11_writer.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace kestrel::import::testing {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, Ls11Magic magic) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t shift = magic == Ls11Magic::LittleEndian ? 8 * i : 24 - 8 * i;
        out[at + i] = static_cast<std::uint8_t>(v >> shift);
    }
}

// Maps a byte to its index in the dictionary, or to -1 if it is absent. Running downwards lets the
// lowest index win when a byte occurs twice, which also has the shortest code.
std::array<int, 256> inverse(const Ls11Dictionary& dictionary) {
    std::array<int, 256> code{};
    code.fill(-1);
    for (int i = 255; i >= 0; --i)
        code[dictionary[static_cast<std::size_t>(i)]] = i;
    return code;
}

int literal_code(const std::array<int, 256>& codes, std::uint8_t byte) {
    const int c = codes[byte];
    if (c < 0) throw std::logic_error("ls11_compress: byte missing from the dictionary");
    return c;
}

}  // namespace

void Ls11BitWriter::bit(bool one) {
    // A new zero byte is begun at each multiple of eight bits, and bits fill it from the top, so
    // unused low bits of the last byte stay zero.
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if (one) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bit_count_ % 8));
    ++bit_count_;
}

void Ls11BitWriter::bits(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i > 0; --i)
        bit(((value >> (i - 1)) & 1) != 0);
}

// Writes k ones, a zero, then k + 1 bits holding the distance from 2^(k+1) - 2, the first value of
// that k. So k = 0 covers 0 and 1, k = 1 covers 2 to 5 and k = 2 covers 6 to 13. For 7, k is 2 and
// the rest is 1, which gives 11, 0, 001.
void Ls11BitWriter::code(std::uint64_t value) {
    unsigned k = 0;
    while (value >= (std::uint64_t{1} << (k + 2)) - 2)
        ++k;
    if (k > 23) throw std::logic_error("Ls11BitWriter::code: value has no code");
    bits((std::uint64_t{1} << k) - 1, k);
    bit(false);
    bits(value - ((std::uint64_t{1} << (k + 1)) - 2), k + 1);
}

// The commonest bytes come first and so get the shortest codes. All 256 bytes are present, so a
// literal lookup cannot fail. Ties go to the lower byte, which keeps the order fixed although
// std::sort is not stable.
Ls11Dictionary frequency_dictionary(std::span<const std::uint8_t> data) {
    std::array<std::uint64_t, 256> counts{};
    for (std::uint8_t b : data)
        ++counts[b];
    std::array<std::uint8_t, 256> order{};
    std::iota(order.begin(), order.end(), std::uint8_t{0});
    std::sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) {
        return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
    });
    return order;
}

Ls11Dictionary identity_dictionary() {
    Ls11Dictionary d{};
    std::iota(d.begin(), d.end(), std::uint8_t{0});
    return d;
}

std::vector<std::uint8_t> ls11_compress_literals(std::span<const std::uint8_t> content,
                                                 const Ls11Dictionary& dictionary) {
    const auto codes = inverse(dictionary);
    Ls11BitWriter w;
    for (std::uint8_t b : content)
        w.code(static_cast<std::uint64_t>(literal_code(codes, b)));
    return w.finish();
}

std::vector<std::uint8_t> ls11_compress(std::span<const std::uint8_t> content,
                                        const Ls11Dictionary& dictionary) {
    const auto codes = inverse(dictionary);
    // Greedy matching over hash chains of three-byte prefixes; far and long enough for fixtures and
    // benchmarks, not tuned for ratio.
    constexpr std::size_t hash_bits = 16;
    constexpr std::size_t max_chain = 16;
    // The largest match code is 256 + max_distance = 2^24, which takes k = 23, the highest that
    // Ls11BitWriter::code accepts.
    constexpr std::size_t max_distance = (std::size_t{1} << 24) - 256;  // keeps distance codes short enough
    constexpr std::size_t max_length = 1 << 16;
    // head holds the latest position for a hash and prev links a position to the one before it
    // with the same hash; -1 ends a chain.
    std::vector<std::int64_t> head(std::size_t{1} << hash_bits, -1);
    std::vector<std::int64_t> prev(content.size(), -1);
    const auto hash = [&](std::size_t at) {
        const std::uint32_t v = std::uint32_t{content[at]} | std::uint32_t{content[at + 1]} << 8 |
                                std::uint32_t{content[at + 2]} << 16;
        return (v * 2654435761u) >> (32 - hash_bits);
    };
    const auto insert = [&](std::size_t at) {
        // The hash reads three bytes, so the last two positions are not entered.
        if (at + 3 > content.size()) return;
        const auto h = hash(at);
        prev[at] = head[h];
        head[h] = static_cast<std::int64_t>(at);
    };

    Ls11BitWriter w;
    std::size_t i = 0;
    while (i < content.size()) {
        std::size_t best_length = 0, best_distance = 0;
        if (i + 3 <= content.size()) {
            std::int64_t candidate = head[hash(i)];
            for (std::size_t chain = 0; candidate >= 0 && chain < max_chain; ++chain) {
                const auto at = static_cast<std::size_t>(candidate);
                // Chains run towards the start of the content, so the candidates after this one
                // would be farther still.
                if (i - at > max_distance) break;
                const std::size_t limit = std::min(content.size() - i, max_length);
                std::size_t length = 0;
                // A match may run past i into the bytes it is coding. For five equal bytes, the
                // first is a literal and the rest one match of distance 1 and length 4, written as
                // 257 and 1.
                while (length < limit && content[at + length] == content[i + length])
                    ++length;
                // The strict comparison keeps the nearest of equally long matches, whose distance
                // code is no longer than the others'.
                if (length > best_length) {
                    best_length = length;
                    best_distance = i - at;
                }
                candidate = prev[at];
            }
        }
        // Two positions may share a hash without sharing bytes, so the length found can be below
        // 3, and length - 3 must not go negative.
        if (best_length >= 3) {
            w.code(256 + best_distance);
            w.code(best_length - 3);
            // Positions inside the match are entered too, so that later matches can start there.
            for (std::size_t k = 0; k < best_length; ++k)
                insert(i + k);
            i += best_length;
        } else {
            w.code(static_cast<std::uint64_t>(literal_code(codes, content[i])));
            insert(i);
            ++i;
        }
    }
    return w.finish();
}

std::vector<std::uint8_t> write_ls11_raw(std::span<const Ls11RawEntry> entries,
                                         const Ls11Dictionary& dictionary, Ls11Layout layout) {
    // With two entries and no extra zeros the directory starts at 272 and the data at 16 + 256 +
    // 24 = 296. Offsets in the directory count from the start of the archive.
    const std::size_t data_start = 16 + 256 + 12 * entries.size() + layout.zero_bytes_after_directory;
    std::size_t total = data_start;
    for (const auto& e : entries)
        total += e.data.size();
    // Filled in place rather than appended to: g++ 12 misreads range inserts into a growing vector.
    std::vector<std::uint8_t> out(total, 0);
    out[0] = 'L';
    out[1] = layout.magic == Ls11Magic::LittleEndian ? 's' : 'S';
    out[2] = '1';
    out[3] = '1';
    std::copy(dictionary.begin(), dictionary.end(), out.begin() + 16);
    std::size_t record = 16 + 256;
    std::size_t offset = data_start;
    for (const auto& e : entries) {
        put_u32(out, record, static_cast<std::uint32_t>(e.data.size()), layout.magic);
        put_u32(out, record + 4, e.decoded_size, layout.magic);
        put_u32(out, record + 8, static_cast<std::uint32_t>(offset), layout.magic);
        std::copy(e.data.begin(), e.data.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
        record += 12;
        offset += e.data.size();
    }
    return out;
}

std::vector<std::uint8_t> write_ls11(std::span<const Ls11Content> entries, Ls11Layout layout) {
    std::vector<std::uint8_t> all;
    for (const auto& e : entries)
        all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    const auto dictionary = frequency_dictionary(all);
    std::vector<Ls11RawEntry> raw;
    for (const auto& e : entries) {
        const auto size = static_cast<std::uint32_t>(e.bytes.size());
        if (e.stored) {
            raw.push_back({e.bytes, size});
            continue;
        }
        auto coded = ls11_compress(e.bytes, dictionary);
        // Equal sizes mark an entry as stored, so coded bytes of that length would be read back as
        // plain content.
        if (coded.size() == e.bytes.size())
            throw std::logic_error("write_ls11: a coded entry came out as long as its content");
        raw.push_back({std::move(coded), size});
    }
    return write_ls11_raw(raw, dictionary, layout);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> random_bytes(std::size_t count, std::uint64_t seed, unsigned alphabet) {
    std::vector<std::uint8_t> out(count);
    std::uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
    // An alphabet of 0 counts as 1, which makes all bytes zero; otherwise values run from 0 to n -
    // 1, and the same seed gives the same bytes.
    const unsigned n = std::clamp(alphabet, 1u, 256u);
    for (auto& b : out) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the upper ones are used.
        b = static_cast<std::uint8_t>((state >> 33) % n);
    }
    return out;
}

}  // namespace kestrel::import::testing
