/*
 * Decompresses a TF-DCE image into four bit planes of equal size. The header gives the dimensions,
 * an optional dictionary, and for each of four steps a method and a target plane; the steps then
 * run in order, and a plane can serve as a source only once its own step has finished. Compressed
 * planes are a stream of commands that write bytes in a column-wise zigzag. Input position,
 * dictionary and mask patterns are shared by all steps, so the order of reads matters. Success
 * requires four written planes and no input left over.
 */
#include "kestrel/import/tfdce/decode.hpp"
#include "kestrel/util/overload.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace kestrel::import::tfdce {

namespace {

using kestrel::util::Overload;

}  // namespace

std::string TfdceError::text() const {
    return std::visit(
        Overload{
            [](const DataEnds& e) { return fmt::format("TF-DCE: data ends at byte {}", e.offset); },
            [](const EmptyImage& e) {
                return fmt::format("TF-DCE: image of {} bytes \u00d7 {} rows is empty", e.bytes_per_row,
                                   e.rows);
            },
            [](const UnknownMethod& e) {
                return fmt::format("TF-DCE: plane {} uses unknown method {}", e.plane, e.method);
            },
            [](const NeverWritten& e) { return fmt::format("TF-DCE: plane {} is never written", e.plane); },
            [](const DictionaryWord& e) {
                return fmt::format("TF-DCE: byte {}: dictionary word {} of a {}-word dictionary", e.offset,
                                   e.word, e.words);
            },
            [](const ReadsBeforeDecoded& e) {
                return fmt::format("TF-DCE: byte {}: reads plane {} before it is decoded", e.offset, e.plane);
            },
            [](const BackReference& e) {
                return fmt::format("TF-DCE: byte {}: back-reference of {} reaches outside the plane",
                                   e.offset, e.distance);
            },
            [](const ImageComplete& e) {
                return fmt::format("TF-DCE: image complete after {} of {} bytes", e.position, e.length);
            },
        },
        kind);
}

namespace {

using Fail = std::unexpected<TfdceError>;

Fail data_ends(std::size_t offset) {
    return Fail(TfdceError{TfdceError::DataEnds{offset}});
}

Fail reads_before_decoded(std::size_t offset, std::size_t plane) {
    return Fail(TfdceError{TfdceError::ReadsBeforeDecoded{offset, plane}});
}

Fail back_reference(std::size_t offset, std::size_t distance) {
    return Fail(TfdceError{TfdceError::BackReference{offset, distance}});
}

// Rotating left by 7 equals rotating right by 1, which is how command 0x3 uses it. 0x81 rotated by
// 1 is 0x03.
std::uint8_t rotate_left(std::uint8_t b, unsigned n) {
    n &= 7;
    if (n == 0) return b;
    return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

// Good for one image: position, written flags and mask patterns are never reset, and decode moves
// the output away. The input span is borrowed and must stay alive until decode returns.
class Decoder {
  public:
    explicit Decoder(std::span<const std::uint8_t> in) : in_(in) {}

    std::expected<PlanarImage, TfdceError> decode() {
        if (auto header = read_header(); !header) return std::unexpected(header.error());
        for (std::size_t step = 0; step < 4; ++step) {
            if (auto ok = run_step(step); !ok) return std::unexpected(ok.error());
        }
        // Two steps may name the same target, which leaves another plane without data. Targets 0,
        // 1, 2, 2 fail here for plane 3, so a successful decode has filled each plane by exactly
        // one step.
        for (std::size_t p = 0; p < 4; ++p) {
            if (!written_[p]) return Fail(TfdceError{TfdceError::NeverWritten{p}});
        }
        if (pos_ != in_.size()) {
            return Fail(TfdceError{TfdceError::ImageComplete{pos_, in_.size()}});
        }
        PlanarImage image;
        image.planes = std::move(out_);
        image.bytes_per_row = bytes_per_row_;
        image.rows = rows_;
        // Each byte of a plane holds one bit for each of eight pixels, so the one-byte row width
        // allows at most 255 * 8 = 2040 pixels.
        image.width = 8 * bytes_per_row_;
        image.height = rows_;
        return image;
    }

  private:
    // On failure the position stays put, so the reported offset is where the next byte was needed.
    std::expected<std::uint8_t, TfdceError> byte() {
        if (pos_ >= in_.size()) return data_ends(pos_);
        return in_[pos_++];
    }

    std::expected<std::uint16_t, TfdceError> word() {
        auto lo = byte();
        if (!lo) return std::unexpected(lo.error());
        auto hi = byte();
        if (!hi) return std::unexpected(hi.error());
        return static_cast<std::uint16_t>(*lo | (*hi << 8));
    }

    std::expected<void, TfdceError> read_header() {
        auto label = byte();
        if (!label) return std::unexpected(label.error());
        // The label byte counts itself: 5 means four more bytes to skip, and both 0 and 1 mean
        // none. Zero is handled apart because the unsigned subtraction would wrap.
        const std::size_t label_length = *label == 0 ? 0 : *label - 1u;
        // A label running past the end leaves the next field to report where the data stopped.
        pos_ += std::min(label_length, in_.size() - pos_);

        auto bytes_per_row = byte();
        if (!bytes_per_row) return std::unexpected(bytes_per_row.error());
        auto rows = word();
        if (!rows) return std::unexpected(rows.error());
        auto methods = word();
        if (!methods) return std::unexpected(methods.error());
        auto targets = byte();
        if (!targets) return std::unexpected(targets.error());
        auto flags = byte();
        if (!flags) return std::unexpected(flags.error());
        // The 32-byte block is skipped unread. It comes before the dictionary, so the two flag
        // tests must keep this order.
        if (*flags & 0x40) {
            if (in_.size() - pos_ < 32) return data_ends(in_.size());
            pos_ += 32;
        }
        // Without this flag the dictionary stays empty, and a command byte below 0x20 is then an
        // error.
        if (*flags & 0x20) {
            auto count = byte();
            if (!count) return std::unexpected(count.error());
            dictionary_.reserve(*count);
            for (unsigned i = 0; i < *count; ++i) {
                auto w = word();
                if (!w) return std::unexpected(w.error());
                dictionary_.push_back(*w);
            }
        }
        // Rejecting zero rows here also protects place, which divides by the row count.
        if (*bytes_per_row == 0 || *rows == 0) {
            return Fail(TfdceError{TfdceError::EmptyImage{*bytes_per_row, *rows}});
        }
        bytes_per_row_ = *bytes_per_row;
        rows_ = *rows;
        plane_size_ = bytes_per_row_ * rows_;
        // Step 0 sits in the lowest bits of both fields. A targets byte of 0xE4 assigns planes 0,
        // 1, 2, 3 to steps 0 to 3.
        for (unsigned i = 0; i < 4; ++i) {
            methods_[i] = static_cast<std::uint8_t>((*methods >> (4 * i)) & 0x0F);
            targets_[i] = static_cast<std::uint8_t>((*targets >> (2 * i)) & 0x03);
        }
        // The buffer keeps this size until decode hands it over, so pointers from plane stay valid
        // through the steps.
        out_.assign(4 * static_cast<std::uint64_t>(plane_size_), 0);
        return {};
    }

    std::uint8_t* plane(std::size_t p) { return out_.data() + p * plane_size_; }

    std::expected<void, TfdceError> run_step(std::size_t step) {
        const std::size_t target = targets_[step];
        const std::uint8_t method = methods_[step];
        switch (method) {
            case 0:
                // Filling with zeros is accepted only for plane 3; for another target, method 0
                // ends in UnknownMethod.
                if (target != 3) break;
                std::fill_n(plane(3), plane_size_, std::uint8_t{0});
                written_[3] = true;
                return {};
            case 1: {
                auto b = byte();
                if (!b) return std::unexpected(b.error());
                std::fill_n(plane(target), plane_size_, *b);
                written_[target] = true;
                return {};
            }
            case 2: {
                const std::size_t at = pos_;
                auto b = byte();
                if (!b) return std::unexpected(b.error());
                // The low two bits name a step, not a plane; targets_ translates it. The upper six
                // bits are ignored.
                const std::size_t source = targets_[*b & 3];
                if (source == target) return reads_before_decoded(at, target);
                if (!written_[source]) return reads_before_decoded(at, source);
                std::copy_n(plane(source), plane_size_, plane(target));
                written_[target] = true;
                return {};
            }
            case 3: {
                if (auto ok = decode_plane(target); !ok) return ok;
                // Set only after the plane is complete, because this flag is what lets later steps
                // read it.
                written_[target] = true;
                return {};
            }
            default:
                break;
        }
        return Fail(TfdceError{TfdceError::UnknownMethod{target, method}});
    }

    // Position in the plane of the k-th byte produced: down the first byte column, up the second, ...
    std::size_t place(std::size_t k) const {
        // With 2 bytes per row and 3 rows, k = 0..5 lands at 0, 2, 4, 5, 3, 1: column 0 downward,
        // then column 1 upward.
        const std::size_t column = k / rows_;
        std::size_t row = k % rows_;
        if (column & 1) row = rows_ - 1 - row;
        return row * bytes_per_row_ + column;
    }

    bool complete() const { return produced_ == plane_size_; }

    // Does not check for a full plane. The loops in run test complete before each call, and
    // decode_plane starts a command only while there is room for at least one byte.
    void emit(std::uint8_t b) {
        current_[place(produced_)] = b;
        ++produced_;
    }

    std::expected<void, TfdceError> decode_plane(std::size_t target) {
        target_ = target;
        current_ = plane(target);
        produced_ = 0;
        // A command that would run past the plane is cut short, with nothing carried into the next
        // plane. Each pass consumes at least one input byte, so commands that write nothing cannot
        // loop forever.
        while (!complete()) {
            const std::size_t at = pos_;
            auto c = byte();
            if (!c) return std::unexpected(c.error());
            if (*c < 0x20) {
                if (*c >= dictionary_.size()) {
                    return Fail(TfdceError{TfdceError::DictionaryWord{at, *c, dictionary_.size()}});
                }
                // The low byte is the command and the high byte its operand. Word 0x4125 runs
                // command 0x25 with operand 0x41, which copies 8 bytes from 65 back.
                const std::uint16_t w = dictionary_[*c];
                if (auto ok = run(static_cast<std::uint8_t>(w & 0xFF), at, static_cast<std::uint8_t>(w >> 8));
                    !ok)
                    return ok;
            } else if (auto ok = run(*c, at, std::nullopt); !ok) {
                return ok;
            }
        }
        return {};
    }

    // One command; `word_operand` holds the operand of a dictionary word, which replaces every operand
    // byte of the input.
    std::expected<void, TfdceError> run(std::uint8_t c, std::size_t at,
                                        std::optional<std::uint8_t> word_operand) {
        const bool from_word = word_operand.has_value();
        // For a dictionary word this returns the stored operand without moving the input position.
        auto operand = [&]() -> std::expected<std::uint8_t, TfdceError> {
            if (from_word) return *word_operand;
            return byte();
        };
        const unsigned low = c & 0x0F;
        switch (c >> 4) {
            case 0x0:
            case 0x1:
                return {};  // only reachable from a dictionary word: does nothing
            case 0x2: {
                auto d = operand();
                if (!d) return std::unexpected(d.error());
                // Distance counts bytes in the order they were produced, not in memory. It may be
                // shorter than the run: each emitted byte is available to the next copy, so
                // distance 1 repeats the previous byte.
                if (*d == 0 || *d > produced_) return back_reference(at, *d);
                for (unsigned i = 0; i < low + 3 && !complete(); ++i)
                    emit(current_[place(produced_ - *d)]);
                return {};
            }
            case 0x3: {
                auto n = operand();
                if (!n) return std::unexpected(n.error());
                // Bits 2 and 3 select the step whose plane is read, at the same place as the byte
                // being written. Bits 0 and 1 choose the change: none, inverted, rotated right by
                // one, or rotated left by one. The run is 2 to 257 bytes.
                auto source = source_plane(targets_[(c >> 2) & 3], at);
                if (!source) return std::unexpected(source.error());
                for (unsigned i = 0; i < *n + 2u && !complete(); ++i) {
                    const std::uint8_t b = (*source)[place(produced_)];
                    switch (c & 3) {
                        case 0:
                            emit(b);
                            break;
                        case 1:
                            emit(static_cast<std::uint8_t>(~b));
                            break;
                        case 2:
                            emit(rotate_left(b, 7));
                            break;
                        default:
                            emit(rotate_left(b, 1));
                            break;
                    }
                }
                return {};
            }
            case 0x4: {
                auto n = operand();
                if (!n) return std::unexpected(n.error());
                // Copies from the same row, 1 to 16 columns to the left. A column to the left is
                // already finished, whichever direction it was written in.
                const std::size_t distance = low + 1;
                // Columns only grow along a run, so its first byte is the one that could reach outside.
                if (produced_ / rows_ < distance) return back_reference(at, distance);
                for (unsigned i = 0; i < *n + 2u && !complete(); ++i) {
                    const std::size_t p = place(produced_);
                    emit(current_[p - distance]);
                }
                return {};
            }
            case 0x5:
            case 0x9:
                return masked_copy(c, at, from_word, operand);
            case 0x6: {
                // The command needs two bytes, but a dictionary word carries only one operand, so
                // from a word it does nothing.
                if (from_word) return {};
                auto a = byte();
                if (!a) return std::unexpected(a.error());
                auto b = byte();
                if (!b) return std::unexpected(b.error());
                for (unsigned i = 0; i < 2 * low + 2 && !complete(); ++i)
                    emit(i % 2 == 0 ? *a : *b);
                return {};
            }
            case 0x7: {
                if (from_word) {
                    // A word supplies a single literal, and the length in the low four bits is
                    // ignored.
                    emit(*word_operand);
                    return {};
                }
                // The fullness test comes before the read, so literals beyond the end of the plane
                // stay in the input for the next step.
                for (unsigned i = 0; i < low + 1 && !complete(); ++i) {
                    auto b = byte();
                    if (!b) return std::unexpected(b.error());
                    emit(*b);
                }
                return {};
            }
            case 0x8: {
                auto v = operand();
                if (!v) return std::unexpected(v.error());
                // Each half of the operand is doubled into a full byte, low half first: 0x5A
                // alternates 0xAA and 0x55.
                const auto first = static_cast<std::uint8_t>((*v & 0x0F) * 0x11);
                const auto second = static_cast<std::uint8_t>((*v >> 4) * 0x11);
                for (unsigned i = 0; i < 2 * low + 2 && !complete(); ++i)
                    emit(i % 2 == 0 ? first : second);
                return {};
            }
            default: {
                auto v = operand();
                if (!v) return std::unexpected(v.error());
                // Commands 0xA0 to 0xFF are plain runs of 2 to 97 bytes, from 0xA0 - 158 = 2 up to
                // 0xFF - 158 = 97.
                for (unsigned i = 0; i < c - 158u && !complete(); ++i)
                    emit(*v);
                return {};
            }
        }
    }

    template <typename Operand>
    std::expected<void, TfdceError> masked_copy(std::uint8_t c, std::size_t at, bool from_word,
                                                Operand& operand) {
        std::uint8_t mask;
        std::size_t source_step;
        // Bits 2 and 3 both set mean that a new mask follows in the input, ahead of the count. A
        // dictionary word has no room for one, so there the same bits fall through to the other
        // branch and name step 3.
        if (!from_word && (c & 0x0C) == 0x0C) {
            auto m = byte();
            if (!m) return std::unexpected(m.error());
            mask = *m;
            // The new mask takes slot 2, the old slot 2 moves to slot 3, and the old slot 3 is
            // lost. Slots 0 and 1 stay untouched.
            pattern_[3] = pattern_[2];
            pattern_[2] = mask;
            source_step = c & 3;
        } else {
            const std::size_t index = c & 3;
            mask = pattern_[index];
            // A used pattern moves one slot toward the front. From the initial state, command 0x52
            // uses 0x55 and leaves the order 00, 55, FF, AA, so a later command with the same low
            // bits may find a different mask.
            if (index > 0) std::swap(pattern_[index], pattern_[index - 1]);
            source_step = (c >> 2) & 3;
        }
        auto n = operand();
        if (!n) return std::unexpected(n.error());
        auto source = source_plane(targets_[source_step], at);
        if (!source) return std::unexpected(source.error());
        const bool rotates = (c >> 4) == 0x9;
        for (unsigned i = 0; i < *n + 2u && !complete(); ++i) {
            emit((*source)[place(produced_)] & mask);
            // Rotating 0x55 or 0xAA by two would change nothing, so these turn by one and
            // alternate. Others turn by two, such as 0x11 to 0x44 and back. Only the local copy
            // turns; the stored pattern keeps its value.
            if (rotates) mask = rotate_left(mask, mask == 0x55 || mask == 0xAA ? 1 : 2);
        }
        return {};
    }

    std::expected<const std::uint8_t*, TfdceError> source_plane(std::size_t source, std::size_t at) {
        // A plane in progress cannot be its own source here; commands 0x2 and 0x4 exist for that.
        if (source == target_) return reads_before_decoded(at, target_);
        if (!written_[source]) return reads_before_decoded(at, source);
        return plane(source);
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::size_t bytes_per_row_ = 0;
    std::size_t rows_ = 0;
    std::size_t plane_size_ = 0;
    std::array<std::uint8_t, 4> methods_{};
    std::array<std::uint8_t, 4> targets_{};
    std::vector<std::uint16_t> dictionary_;
    std::vector<std::uint8_t> out_;
    std::array<bool, 4> written_{};
    // Lives for the whole image: masked copies of later planes see what earlier planes left in it.
    std::array<std::uint8_t, 4> pattern_{0x00, 0xFF, 0x55, 0xAA};

    // These three describe the plane being decoded and are set anew by decode_plane.
    std::size_t target_ = 0;
    std::uint8_t* current_ = nullptr;
    std::size_t produced_ = 0;
};

}  // namespace

std::expected<PlanarImage, TfdceError> tfdce_decode(std::span<const std::uint8_t> bytes) {
    // A fresh Decoder for each call keeps the mask patterns of one image from reaching the next.
    return Decoder(bytes).decode();
}

}  // namespace kestrel::import::tfdce
