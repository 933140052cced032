#pragma once

// Test side: writes TF-DCE images. `TfdceWriter` puts a header and then commands one by one, so a test
// can spell out exactly the stream it means; `encode_tfdce` turns four planes into a stream with a greedy
// choice among the command kinds and counts the kinds it used.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::import::testing {

struct TfdceHeader {
    // Written after a length byte of its size + 1; without a label the length byte is `no_label_byte`,
    // 0 or 1, which both stand for none.
    std::string label{};
    std::uint8_t no_label_byte = 0;
    std::uint8_t bytes_per_row = 1;
    std::uint16_t rows = 1;
    std::array<std::uint8_t, 4> methods{3, 3, 3, 3};
    std::array<std::uint8_t, 4> targets{0, 1, 2, 3};
    bool palette_block = false;
    std::vector<std::uint16_t> dictionary{};  // the header has a dictionary when this is not empty
};

enum class Transform : std::uint8_t { None, Not, RotateRight, RotateLeft };

// Which mask rule a masked copy follows: 0x5X keeps its mask, 0x9X rotates it after every byte.
enum class MaskRotation : std::uint8_t { Fixed, Rotating };

class TfdceWriter {
  public:
    explicit TfdceWriter(const TfdceHeader& h) {
        if (!h.label.empty()) {
            out_.push_back(static_cast<std::uint8_t>(h.label.size() + 1));
            for (char ch : h.label)
                out_.push_back(static_cast<std::uint8_t>(ch));
        } else {
            out_.push_back(h.no_label_byte);
        }
        out_.push_back(h.bytes_per_row);
        u16(h.rows);
        u16(static_cast<std::uint16_t>(h.methods[0] | (h.methods[1] << 4) | (h.methods[2] << 8) |
                                       (h.methods[3] << 12)));
        out_.push_back(static_cast<std::uint8_t>(h.targets[0] | (h.targets[1] << 2) | (h.targets[2] << 4) |
                                                 (h.targets[3] << 6)));
        out_.push_back(
            static_cast<std::uint8_t>((h.palette_block ? 0x40 : 0) | (h.dictionary.empty() ? 0 : 0x20)));
        if (h.palette_block) {
            for (std::uint8_t i = 0; i < 32; ++i)
                out_.push_back(i);
        }
        if (!h.dictionary.empty()) {
            out_.push_back(static_cast<std::uint8_t>(h.dictionary.size()));
            for (std::uint16_t w : h.dictionary)
                u16(w);
        }
    }

    // Bytes as they are: a fill value for method 1, a step byte for method 2, operands, spare bytes.
    TfdceWriter& raw(std::initializer_list<std::uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TfdceWriter& raw(std::span<const std::uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    TfdceWriter& word(std::uint8_t number) { return command(check(number, 0, 0x1F)); }
    // `length` copies of `value`, 2 to 97.
    TfdceWriter& fill(std::uint8_t value, unsigned length) {
        return command(check(length, 2, 97) + 158, value);
    }
    // `length` (3 to 18) bytes, each the one produced `distance` bytes earlier.
    TfdceWriter& back_reference(unsigned length, std::uint8_t distance) {
        return command(0x20 | (check(length, 3, 18) - 3), distance);
    }
    // `length` (2 to 257) bytes from the plane of step `source_step` at the same places.
    TfdceWriter& plane_copy(unsigned source_step, Transform t, unsigned length) {
        return command(0x30 | (check(source_step, 0, 3) << 2) | static_cast<unsigned>(t),
                       check(length, 2, 257) - 2);
    }
    // `length` (2 to 257) bytes from the same row, `distance` (1 to 16) byte columns to the left.
    TfdceWriter& column_copy(unsigned distance, unsigned length) {
        return command(0x40 | (check(distance, 1, 16) - 1), check(length, 2, 257) - 2);
    }
    // Masked copy with the mask of pattern table entry `index`, from a plane of step 0 to 2.
    TfdceWriter& masked_copy(MaskRotation r, unsigned index, unsigned source_step, unsigned length) {
        return command(masked_base(r) | (check(source_step, 0, 2) << 2) | check(index, 0, 3),
                       check(length, 2, 257) - 2);
    }
    // Masked copy with a mask of its own, which enters the pattern table.
    TfdceWriter& masked_copy_with(MaskRotation r, std::uint8_t mask, unsigned source_step, unsigned length) {
        return command(masked_base(r) | 0x0C | check(source_step, 0, 3), mask, check(length, 2, 257) - 2);
    }
    // `length` (2 to 32, even) bytes alternating a and b.
    TfdceWriter& pairs(std::uint8_t a, std::uint8_t b, unsigned length) {
        return command(0x60 | (check_even(length) / 2 - 1), a, b);
    }
    // `length` (2 to 32, even) bytes alternating (v & 15) * 0x11 and (v >> 4) * 0x11.
    TfdceWriter& nibble_pairs(std::uint8_t v, unsigned length) {
        return command(0x80 | (check_even(length) / 2 - 1), v);
    }
    TfdceWriter& literal(std::span<const std::uint8_t> bytes) {
        out_.push_back(
            static_cast<std::uint8_t>(0x70 | (check(static_cast<unsigned>(bytes.size()), 1, 16) - 1)));
        return raw(bytes);
    }
    TfdceWriter& literal(std::initializer_list<std::uint8_t> bytes) {
        return literal(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    }

    // Offset that the next byte will have.
    std::size_t size() const { return out_.size(); }
    std::vector<std::uint8_t> bytes() const { return out_; }

  private:
    static unsigned check(unsigned v, unsigned lo, unsigned hi) {
        if (v < lo || v > hi) throw std::invalid_argument("TF-DCE writer: value outside the command's range");
        return v;
    }
    static unsigned check_even(unsigned length) {
        if (length % 2 != 0) throw std::invalid_argument("TF-DCE writer: odd alternating run");
        return check(length, 2, 32);
    }
    static unsigned masked_base(MaskRotation r) { return r == MaskRotation::Fixed ? 0x50 : 0x90; }

    template <typename... Operands>
    TfdceWriter& command(unsigned c, Operands... operands) {
        out_.push_back(static_cast<std::uint8_t>(c));
        (out_.push_back(static_cast<std::uint8_t>(operands)), ...);
        return *this;
    }
    void u16(std::uint16_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }

    std::vector<std::uint8_t> out_;
};

// How many commands of each kind an encoding used, by kind name.
using TfdceStats = std::map<std::string, std::size_t>;

namespace detail {

inline std::uint8_t rotl(std::uint8_t b, unsigned n) {
    n &= 7;
    return n == 0 ? b : static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

inline std::uint8_t transformed(std::uint8_t b, unsigned t) {
    switch (t) {
        case 1:
            return static_cast<std::uint8_t>(~b);
        case 2:
            return rotl(b, 7);
        case 3:
            return rotl(b, 1);
        default:
            return b;
    }
}

inline std::uint8_t next_mask(std::uint8_t m, bool rotating) {
    if (!rotating) return m;
    return rotl(m, m == 0x55 || m == 0xAA ? 1 : 2);
}

class PlaneEncoder {
  public:
    PlaneEncoder(std::span<const std::uint8_t> planes, std::size_t bytes_per_row, std::size_t rows,
                 std::span<const std::uint16_t> dictionary, TfdceWriter& out, TfdceStats& stats)
        : planes_(planes),
          bpr_(bytes_per_row),
          rows_(rows),
          n_(bytes_per_row * rows),
          dictionary_(dictionary),
          out_(out),
          stats_(stats) {}

    // Plane `step` (steps and planes coincide here); the planes of earlier steps are decoded.
    void encode(std::size_t step) {
        step_ = step;
        target_ = planes_.data() + step * n_;
        std::vector<std::uint8_t> literal;
        std::size_t k = 0;
        while (k < n_) {
            Choice best = choose(k);
            // Every candidate but a one-byte word covers two bytes or more; length 0 means none fits.
            if (best.length == 0) {
                literal.push_back(at(k));
                ++k;
                if (literal.size() == 16) flush(literal);
                continue;
            }
            flush(literal);
            emit(best);
            k += best.length;
        }
        flush(literal);
    }

  private:
    enum class Kind : std::uint8_t {
        Fill,
        BackReference,
        ColumnCopy,
        PlaneCopy,
        Masked,
        MaskedWith,
        Pairs,
        Nibbles,
        Word
    };
    struct Choice {
        Kind kind = Kind::Fill;
        unsigned length = 0;
        unsigned cost = 0;
        unsigned a = 0, b = 0;
        bool rotating = false;
    };

    std::size_t place(std::size_t k) const {
        const std::size_t column = k / rows_;
        std::size_t row = k % rows_;
        if (column & 1) row = rows_ - 1 - row;
        return row * bpr_ + column;
    }
    std::uint8_t at(std::size_t k) const { return target_[place(k)]; }
    std::uint8_t source(std::size_t step, std::size_t k) const { return planes_[step * n_ + place(k)]; }

    static void consider(Choice& best, const Choice& c) {
        if (c.length > best.length || (c.length == best.length && c.cost < best.cost)) best = c;
    }

    Choice choose(std::size_t k) const {
        Choice best;
        const std::size_t left = n_ - k;
        const auto cap = [&](std::size_t limit) { return static_cast<unsigned>(std::min(limit, left)); };

        unsigned len = 1;
        while (len < cap(97) && at(k + len) == at(k))
            ++len;
        if (len >= 2) consider(best, {.kind = Kind::Fill, .length = len, .cost = 2, .a = at(k)});

        for (std::size_t d = 1; d <= std::min<std::size_t>(255, k); ++d) {
            len = 0;
            while (len < cap(18) && at(k + len) == at(k + len - d))
                ++len;
            if (len >= 3)
                consider(best, {.kind = Kind::BackReference, .length = len, .cost = 2, .a = unsigned(d)});
        }

        const std::size_t column = k / rows_;
        for (std::size_t d = 1; d <= std::min<std::size_t>(16, column); ++d) {
            len = 0;
            while (len < cap(257) && at(k + len) == target_[place(k + len) - d])
                ++len;
            if (len >= 2)
                consider(best, {.kind = Kind::ColumnCopy, .length = len, .cost = 2, .a = unsigned(d)});
        }

        for (std::size_t s = 0; s < step_; ++s) {
            for (unsigned t = 0; t < 4; ++t) {
                len = 0;
                while (len < cap(257) && at(k + len) == transformed(source(s, k + len), t))
                    ++len;
                if (len >= 2)
                    consider(best,
                             {.kind = Kind::PlaneCopy, .length = len, .cost = 2, .a = unsigned(s), .b = t});
            }
            for (bool rotating : {false, true}) {
                for (unsigned i = 0; i < 4 && s < 3; ++i) {
                    std::uint8_t m = pattern_[i];
                    len = 0;
                    while (len < cap(257) && at(k + len) == (source(s, k + len) & m)) {
                        ++len;
                        m = next_mask(m, rotating);
                    }
                    if (len >= 2) {
                        consider(best, {.kind = Kind::Masked,
                                        .length = len,
                                        .cost = 2,
                                        .a = unsigned(s),
                                        .b = i,
                                        .rotating = rotating});
                    }
                }
            }
            // A mask of its own: it must keep every bit that a target byte has and clear every bit that a
            // source byte has beyond its target byte.
            std::uint8_t required = 0, allowed = 0xFF;
            len = 0;
            while (len < cap(257)) {
                const std::uint8_t t = at(k + len), src = source(s, k + len);
                if ((t & ~src) != 0) break;
                const auto narrowed = static_cast<std::uint8_t>(allowed & (t | ~src));
                if ((required | t) & ~narrowed) break;
                allowed = narrowed;
                required |= t;
                ++len;
            }
            // Three bytes at least: a two-byte literal is as short.
            if (len >= 3) {
                consider(
                    best,
                    {.kind = Kind::MaskedWith, .length = len, .cost = 3, .a = unsigned(s), .b = allowed});
            }
        }

        if (left >= 2) {
            len = 2;
            while (len < cap(32) && at(k + len) == at(k + len % 2))
                ++len;
            len &= ~1u;
            // a, b alone is no shorter than a literal.
            if (len >= 4)
                consider(best, {.kind = Kind::Pairs, .length = len, .cost = 3, .a = at(k), .b = at(k + 1)});
            const auto nibble = [](std::uint8_t v) { return (v >> 4) == (v & 0x0F); };
            if (nibble(at(k)) && nibble(at(k + 1))) {
                consider(best, {.kind = Kind::Nibbles,
                                .length = len,
                                .cost = 2,
                                .a = unsigned((at(k) & 0x0F) | ((at(k + 1) & 0x0F) << 4))});
            }
        }

        for (std::size_t i = 0; i < dictionary_.size() && i < 0x20; ++i) {
            const unsigned low = dictionary_[i] & 0xFF, op = dictionary_[i] >> 8;
            if (low >= 0xA0) {
                // A fill word may run past the plane's end: production stops there.
                const unsigned run = low - 158;
                len = 0;
                while (len < cap(run) && at(k + len) == op)
                    ++len;
                if (len == cap(run))
                    consider(best, {.kind = Kind::Word, .length = len, .cost = 1, .a = unsigned(i)});
            } else if ((low >> 4) == 7 && at(k) == op) {
                consider(best, {.kind = Kind::Word, .length = 1, .cost = 1, .a = unsigned(i)});
            }
        }
        return best;
    }

    void emit(const Choice& c) {
        switch (c.kind) {
            case Kind::Fill:
                out_.fill(static_cast<std::uint8_t>(c.a), c.length);
                ++stats_["fill"];
                break;
            case Kind::BackReference:
                out_.back_reference(c.length, static_cast<std::uint8_t>(c.a));
                ++stats_["back_reference"];
                break;
            case Kind::ColumnCopy:
                out_.column_copy(c.a, c.length);
                ++stats_["column_copy"];
                break;
            case Kind::PlaneCopy:
                out_.plane_copy(c.a, static_cast<Transform>(c.b), c.length);
                ++stats_["plane_copy"];
                break;
            case Kind::Masked: {
                out_.masked_copy(c.rotating ? MaskRotation::Rotating : MaskRotation::Fixed, c.b, c.a,
                                 c.length);
                if (c.b > 0) std::swap(pattern_[c.b], pattern_[c.b - 1]);
                ++stats_[c.rotating ? "masked_rotating" : "masked"];
                break;
            }
            case Kind::MaskedWith:
                out_.masked_copy_with(MaskRotation::Fixed, static_cast<std::uint8_t>(c.b), c.a, c.length);
                pattern_[3] = pattern_[2];
                pattern_[2] = static_cast<std::uint8_t>(c.b);
                ++stats_["masked_with"];
                break;
            case Kind::Pairs:
                out_.pairs(static_cast<std::uint8_t>(c.a), static_cast<std::uint8_t>(c.b), c.length);
                ++stats_["pairs"];
                break;
            case Kind::Nibbles:
                out_.nibble_pairs(static_cast<std::uint8_t>(c.a), c.length);
                ++stats_["nibble_pairs"];
                break;
            case Kind::Word:
                out_.word(static_cast<std::uint8_t>(c.a));
                ++stats_["word"];
                break;
        }
    }

    void flush(std::vector<std::uint8_t>& literal) {
        if (literal.empty()) return;
        out_.literal(literal);
        ++stats_["literal"];
        literal.clear();
    }

    std::span<const std::uint8_t> planes_;
    std::size_t bpr_, rows_, n_;
    std::span<const std::uint16_t> dictionary_;
    TfdceWriter& out_;
    TfdceStats& stats_;
    std::size_t step_ = 0;
    const std::uint8_t* target_ = nullptr;
    std::array<std::uint8_t, 4> pattern_{0x00, 0xFF, 0x55, 0xAA};
};

}  // namespace detail

// Encodes four planes (plane after plane, as a PlanarImage holds them) with method 3 for every plane,
// step i writing plane i. Dictionary words that are fills or single bytes are used where they fit.
inline std::vector<std::uint8_t> encode_tfdce(std::span<const std::uint8_t> planes,
                                              std::uint8_t bytes_per_row, std::uint16_t rows,
                                              TfdceStats* stats = nullptr,
                                              std::span<const std::uint16_t> dictionary = {}) {
    TfdceHeader header{.bytes_per_row = bytes_per_row, .rows = rows};
    header.dictionary.assign(dictionary.begin(), dictionary.end());
    TfdceWriter out(header);
    TfdceStats local;
    detail::PlaneEncoder encoder(planes, bytes_per_row, rows, dictionary, out, stats ? *stats : local);
    for (std::size_t step = 0; step < 4; ++step)
        encoder.encode(step);
    return out.bytes();
}

}  // namespace kestrel::import::testing
