/*
 * Parses an LS11 archive and decodes its entries. Parsing checks the magic, header, directory and
 * layout in one pass and keeps the entry records, the 256-byte dictionary and a view of the
 * caller's bytes, which must therefore outlive the archive. Fetching an entry relies on the
 * offsets checked there: a stored entry is copied, any other goes through the decoder, which reads
 * variable-length codes from a bit reader and turns them into dictionary bytes or copies of
 * earlier output. Failures come back as typed errors, and a decoder error is wrapped with the
 * number of its entry.
 */
#include "kestrel/import/ls11/archive.hpp"

#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "kestrel/text/utf8.hpp"
#include "kestrel/util/byte_reader.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::import::ls11 {
namespace {

constexpr std::size_t header_size = 16;
constexpr std::size_t directory_start = header_size + 256;  // 0x110
// Three 32-bit fields: compressed size at +0, decoded size at +4, data offset at +8.
constexpr std::size_t record_size = 12;
constexpr std::size_t max_directory_padding = 15;

using kestrel::util::Overload;

std::string magic_hex(const std::array<std::uint8_t, 4>& magic) {
    return fmt::format("{:02x}{:02x}{:02x}{:02x}", magic[0], magic[1], magic[2], magic[3]);
}

// The four bytes as text, with what is not UTF-8 replaced.
std::string magic_text(const std::array<std::uint8_t, 4>& magic) {
    const std::string_view raw(reinterpret_cast<const char*>(magic.data()), magic.size());
    std::string out;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        if (auto d = kestrel::text::decode(raw, pos)) {
            out.append(raw.substr(pos, d->len));
            pos += d->len;
        } else {
            kestrel::text::append(out, U'\uFFFD');
            ++pos;
        }
    }
    return out;
}

// Reads bits most significant first; past the end it reads zero bits, which callers rule out by
// comparing against bits_left().
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes), total_bits_(bytes.size() * 8) {}

    [[nodiscard]] std::uint64_t position() const { return pos_; }
    [[nodiscard]] std::uint64_t bits_left() const { return total_bits_ - pos_; }

    // The next 64 bits from the current position, zero-filled past the end; at least 57 of them are
    // real stream bits when the stream is that long.
    [[nodiscard]] std::uint64_t peek() const {
        const std::size_t byte = static_cast<std::size_t>(pos_ >> 3);
        std::uint64_t word = 0;
        // Eight whole bytes are loaded at once and put in big-endian order, so that the first
        // stream byte lands in the top bits; nearer the end the loop builds the same word and
        // shifts in zeros for the bytes that are not there.
        if (byte + 8 <= bytes_.size()) {
            std::memcpy(&word, bytes_.data() + byte, 8);
            if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
        } else {
            for (std::size_t i = 0; i < 8; ++i) {
                word <<= 8;
                if (byte + i < bytes_.size()) word |= bytes_[byte + i];
            }
        }
        // Drops the bits of the first byte that were already read: at bit 13 the load starts at
        // byte 1 and shifts by 5, which leaves 59 stream bits.
        return word << (pos_ & 7);
    }

    // Does no bounds check; callers compare with bits_left() first, since moving past the end
    // would make that subtraction wrap.
    void skip(std::uint64_t bits) { pos_ += bits; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t total_bits_;
    std::uint64_t pos_ = 0;
};

enum class CodeStatus : std::uint8_t { Ok, Ended, PrefixTooLong };

// A code is k one-bits (k < 24), a zero-bit and k + 1 bits n; its value is 2^(k+1) - 2 + n.
CodeStatus read_code(BitReader& in, std::uint64_t& value) {
    // The bits 110 101 give k = 2, a width of 3 and n = 5, so the value is 6 + 5 = 11. Each prefix
    // length starts where the one before stops: k = 0 covers 0 to 1, k = 1 covers 2 to 5, k = 2
    // covers 6 to 13.
    const std::uint64_t window = in.peek();
    const unsigned k = static_cast<unsigned>(std::countl_one(window));
    // With k at most 23 a code takes up to 48 bits, which fits in the 57 that one peek provides.
    if (k >= 24) return CodeStatus::PrefixTooLong;  // the zero fill past the end never reads as ones
    const unsigned width = k + 1;
    if (in.bits_left() < 2 * static_cast<std::uint64_t>(width)) return CodeStatus::Ended;
    // The left shift removes the prefix and its zero bit, the right shift brings the next width
    // bits down.
    const std::uint64_t n = (window << width) >> (64 - width);
    value = ((std::uint64_t{1} << width) - 2) + n;
    in.skip(2 * static_cast<std::uint64_t>(width));
    return CodeStatus::Ok;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

// std::visit needs a lambda for each alternative, so a new error kind has to get its text here.
std::string Ls11DecodeError::text() const {
    return std::visit(
        Overload{
            [](const BitStreamEnded& e) {
                return fmt::format("bit stream ended after {} of {} decoded bytes", e.produced, e.declared);
            },
            [](const CodePrefixTooLong& e) { return fmt::format("code prefix too long at bit {}", e.bit); },
            [](const DistanceZero& e) {
                return fmt::format("back-reference with distance 0 after {} bytes", e.produced);
            },
            [](const DistanceTooFar& e) {
                return fmt::format("back-reference distance {} exceeds the {} bytes produced", e.distance,
                                   e.produced);
            },
            [](const Overrun& e) {
                return fmt::format(
                    "back-reference of {} bytes after {} bytes overruns the declared length {}", e.length,
                    e.produced, e.declared);
            },
            [](const NotAllConsumed& e) {
                return fmt::format("only {} of {} compressed bytes were consumed", e.used, e.compressed);
            },
        },
        kind);
}

std::string Ls11Error::text() const {
    return std::visit(
        Overload{
            [](const TooShort& e) { return fmt::format("LS11: file too short ({} bytes)", e.length); },
            [](const BadMagic& e) { return fmt::format("LS11: bad magic {}", magic_hex(e.magic)); },
            [](const UnsupportedVariant& e) {
                return fmt::format("LS container variant `{}` is not supported", magic_text(e.magic));
            },
            [](const HeaderNotZero&) { return std::string("LS11: header bytes 4..16 are not zero"); },
            [](const DirectoryTruncated& e) {
                return fmt::format("LS11: directory truncated at offset {:#x}", e.at);
            },
            [](const FirstEntryInsideDirectory& e) {
                return fmt::format("LS11: first entry offset {:#x} lies inside the directory (ends at {:#x})",
                                   e.offset, e.directory_end);
            },
            [](const ChainBroken& e) {
                return fmt::format("LS11: entry {} starts at {:#x}, expected {:#x} (directory chain broken)",
                                   e.index, e.offset, e.expected);
            },
            [](const EntryPastEnd& e) {
                return fmt::format("LS11: entry {} ends at {:#x}, past the end of the file ({:#x})", e.index,
                                   e.end, e.file_length);
            },
            [](const DeclaredSizeTooLarge& e) {
                return fmt::format("LS11: entry {} declares {} decoded bytes (too large)", e.index,
                                   e.decoded_size);
            },
            [](const UnexpectedBytes& e) {
                return fmt::format("LS11: {} unexpected bytes between the directory and the data at {:#x}",
                                   e.count, e.at);
            },
            [](const EntriesEndEarly& e) {
                return fmt::format("LS11: entries end at {:#x} but the file is {:#x} bytes long", e.end,
                                   e.file_length);
            },
            [](const NoEntry& e) {
                return fmt::format("LS11: no entry {} (archive has {})", e.index, e.count);
            },
            [](const EntryDecode& e) { return fmt::format("LS11: entry {}: {}", e.index, e.error.text()); },
        },
        kind);
}

std::expected<Ls11Archive, Ls11Error> Ls11Archive::parse(std::span<const std::uint8_t> bytes) {
    using E = Ls11Error;
    const std::uint64_t length = bytes.size();
    if (length < 4) return std::unexpected(E{E::TooShort{length}});
    const std::array<std::uint8_t, 4> magic{bytes[0], bytes[1], bytes[2], bytes[3]};
    if (magic[0] == 'L' && (magic[1] == 'S' || magic[1] == 's') && magic[2] == '1' &&
        (magic[3] == '0' || magic[3] == '2'))
        return std::unexpected(E{E::UnsupportedVariant{magic}});
    if (magic[0] != 'L' || (magic[1] != 'S' && magic[1] != 's') || magic[2] != '1' || magic[3] != '1')
        return std::unexpected(E{E::BadMagic{magic}});
    if (length < directory_start + 4) return std::unexpected(E{E::TooShort{length}});
    if (!all_zero(bytes.subspan(4, header_size - 4))) return std::unexpected(E{E::HeaderNotZero{}});

    Ls11Archive archive;
    archive.bytes_ = bytes;
    archive.little_endian_ = magic[1] == 's';
    std::memcpy(archive.dictionary_.data(), bytes.data() + header_size, 256);

    // Every sum below is taken in 64 bits: offsets and sizes are 32-bit values from the file.
    util::ByteReader in(bytes);
    std::uint64_t d = directory_start;
    std::uint64_t expected = 0;
    // Walks the records until the first entry's data begins, an all-zero record turns up or the
    // file ends. With data starting at 0x130, the records at 0x110 and 0x11c fit, a third would
    // reach to 0x134, and so the walk stops with d at 0x128 and a gap of 8 bytes.
    for (;;) {
        const std::uint64_t h = d + record_size;
        const std::uint64_t index = archive.entries_.size();
        if (index > 0 && archive.data_start_ < h) break;
        if (length < d + 4) return std::unexpected(E{E::DirectoryTruncated{d}});
        // Only a directory without entries gets here: once there is one, the file is at least as
        // long as the data start, which the check above has compared with h. A zero first field
        // then counts as the end mark.
        if (length < h) {
            if (in.u32_at(d, archive.little_endian_) != 0)
                return std::unexpected(E{E::DirectoryTruncated{d}});
            break;
        }
        const Ls11Entry entry{
            .offset = in.u32_at(d + 8, archive.little_endian_),
            .compressed_size = in.u32_at(d, archive.little_endian_),
            .decoded_size = in.u32_at(d + 4, archive.little_endian_),
        };
        if (entry.offset == 0 && entry.compressed_size == 0 && entry.decoded_size == 0) break;
        if (index == 0) {
            // The first entry's offset sets the limit for the directory; each later entry has to
            // start where the one before ended, so an entry at 0x130 with 0x20 compressed bytes is
            // followed by one at 0x150.
            archive.data_start_ = entry.offset;
            if (entry.offset < h) return std::unexpected(E{E::FirstEntryInsideDirectory{entry.offset, h}});
        } else if (entry.offset != expected) {
            return std::unexpected(E{E::ChainBroken{index, entry.offset, expected}});
        }
        // Checked before anything is decoded, as the decoder allocates the whole declared size up
        // front.
        if (entry.decoded_size > max_decoded_size)
            return std::unexpected(E{E::DeclaredSizeTooLarge{index, entry.decoded_size}});
        const std::uint64_t end = std::uint64_t{entry.offset} + entry.compressed_size;
        if (end > length) return std::unexpected(E{E::EntryPastEnd{index, end, length}});
        archive.entries_.push_back(entry);
        expected = end;
        d = h;
    }

    // Without entries the rest of the file counts as the gap. An all-zero end record is not
    // stepped over, so its 12 bytes are part of the gap too and count against the 15 allowed.
    if (archive.entries_.empty()) archive.data_start_ = length;
    // With entries, the data start never lies before d: the walk stops as soon as it would.
    const std::uint64_t gap = archive.data_start_ - d;
    if (gap > max_directory_padding ||
        !all_zero(bytes.subspan(static_cast<std::size_t>(d), static_cast<std::size_t>(gap))))
        return std::unexpected(E{E::UnexpectedBytes{gap, d}});
    // Together with the chain check this leaves no byte of the file outside the header,
    // dictionary, directory, padding and entries.
    if (!archive.entries_.empty() && expected != length)
        return std::unexpected(E{E::EntriesEndEarly{expected, length}});
    return archive;
}

std::expected<std::vector<std::uint8_t>, Ls11Error> Ls11Archive::entry(std::size_t index) const {
    if (index >= entries_.size())
        return std::unexpected(Ls11Error{Ls11Error::NoEntry{index, entries_.size()}});
    const Ls11Entry& e = entries_[index];
    // Stays inside the buffer, because parsing rejected an entry whose end lies beyond the file.
    const auto data = bytes_.subspan(e.offset, e.compressed_size);
    if (e.stored()) return std::vector<std::uint8_t>(data.begin(), data.end());
    auto decoded = ls11_decode(dictionary_, data, e.decoded_size);
    if (!decoded)
        return std::unexpected(Ls11Error{Ls11Error::EntryDecode{index, std::move(decoded.error())}});
    return std::move(*decoded);
}

// A value below 256 is a literal looked up in the dictionary, and 256 itself is rejected. A larger
// one is a back-reference of distance value - 256, followed by a second code that holds the length
// less 3. After the two bytes `ab`, the values 258 and 1 mean distance 2 and length 4 and make
// `ababab`.
std::expected<std::vector<std::uint8_t>, Ls11DecodeError> ls11_decode(
    const Dictionary& dictionary, std::span<const std::uint8_t> compressed, std::uint32_t decoded_size) {
    using E = Ls11DecodeError;
    const std::size_t n = decoded_size;
    std::vector<std::uint8_t> out(n);
    std::uint8_t* const o = out.data();
    BitReader in(compressed);
    std::size_t i = 0;
    std::uint64_t v = 0;
    const auto failed = [&](std::uint64_t start, CodeStatus status) -> E {
        if (status == CodeStatus::PrefixTooLong) return E{E::CodePrefixTooLong{start}};
        return E{E::BitStreamEnded{i, n}};
    };
    while (i < n) {
        const std::uint64_t start = in.position();
        if (auto s = read_code(in, v); s != CodeStatus::Ok) return std::unexpected(failed(start, s));
        if (v < 256) {
            o[i++] = dictionary[static_cast<std::size_t>(v)];
            continue;
        }
        if (v == 256) return std::unexpected(E{E::DistanceZero{i}});
        const std::uint64_t distance = v - 256;
        if (distance > i) return std::unexpected(E{E::DistanceTooFar{distance, i}});
        const std::uint64_t length_start = in.position();
        if (auto s = read_code(in, v); s != CodeStatus::Ok) return std::unexpected(failed(length_start, s));
        const std::uint64_t length = v + 3;
        // The subtraction cannot wrap, since i is below n here; the check keeps the copy inside
        // the buffer, which is not grown.
        if (length > n - i) return std::unexpected(E{E::Overrun{length, i, n}});
        const std::uint8_t* from = o + (i - static_cast<std::size_t>(distance));
        std::uint8_t* to = o + i;
        // At this distance source and target do not overlap, which memcpy requires.
        if (distance >= length) {
            std::memcpy(to, from, static_cast<std::size_t>(length));
        } else {
            // Byte by byte on purpose: a distance shorter than the length repeats the bytes just written.
            for (std::size_t k = 0; k < static_cast<std::size_t>(length); ++k)
                to[k] = from[k];
        }
        i += static_cast<std::size_t>(length);
    }
    // A partly read last byte counts as used, so 17 bits make 3 bytes. With a declared size of 0
    // the loop does not run, and the compressed data has to be empty as well.
    const std::uint64_t used = (in.position() + 7) / 8;
    if (used != compressed.size()) return std::unexpected(E{E::NotAllConsumed{used, compressed.size()}});
    return out;
}

}  // namespace kestrel::import::ls11
