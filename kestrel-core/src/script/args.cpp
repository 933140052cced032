/*
 * Cuts the argument text of script commands into words, numbers and screen slots. The scans move
 * by whole UTF-8 characters, so Unicode white space separates words as a plain space does. Words
 * come back as views into the caller's text and must not outlive it. The number and slot parsers
 * take the whole text or return nothing, leaving the error message to the caller.
 */
#include "kestrel/script/args.hpp"

#include <charconv>

#include "kestrel/text/utf8.hpp"

namespace kestrel::script {

namespace {

bool is_ascii_white_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Length of the White_Space scalar value at `pos`, or 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
    // The position must lie inside the text. Bytes that do not decode count as no white space.
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) return is_ascii_white_space(c) ? 1 : 0;
    auto d = text::decode(text, pos);
    return d && text::is_white_space(d->cp) ? d->len : 0;
}

std::size_t scalar_len_at(std::string_view text, std::size_t pos) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) return 1;
    auto d = text::decode(text, pos);
    // A byte that does not decode counts as one long, so a scan gets past it instead of stopping
    // there.
    return d ? d->len : 1;
}

// Takes one leading "+" and then digits to the very end, without trimming: "+5" gives 5, while
// "++5", "5x" and " 5" give nothing. A value too large for T is refused, not wrapped, such as 256
// for eight bits.
template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // from_chars would take neither a sign nor an empty text, but say so explicitly.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::size_t find_white_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (white_space_at(text, i) != 0) return i;
        i += scalar_len_at(text, i);
    }
    return std::string_view::npos;
}

// " show a left " gives "show" and "a left". A lone word leaves the second part empty.
SplitCommand split_command(std::string_view text) {
    text = text::trim(text);
    std::size_t cut = find_white_space(text);
    if (cut == std::string_view::npos) return {text, {}};
    return {text.substr(0, cut), text::trim(text.substr(cut))};
}

// Runs of white space count as one gap, so no token is empty and blank text gives an empty list.
std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::size_t ws = white_space_at(text, i); ws != 0) {
            i += ws;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && white_space_at(text, i) == 0)
            i += scalar_len_at(text, i);
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::expected<std::string_view, std::string> required_arg(std::string_view word, std::string_view args,
                                                          std::string_view description) {
    if (args.empty()) {
        std::string message = "@";
        message.append(word).append(" needs ").append(description);
        return std::unexpected(std::move(message));
    }
    return args;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    return parse_unsigned<std::uint32_t>(text);
}

std::optional<std::uint8_t> parse_u8(std::string_view text) {
    return parse_unsigned<std::uint8_t>(text);
}

// One leading "+" may stand before the number's own sign: "+5" and "++5" both give 5, "+-5" gives
// -5, and "++-5" gives nothing.
std::optional<std::int64_t> parse_signed(std::string_view text) {
    text = text::trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    // Then the number's own optional sign; from_chars takes a "-" but not a "+".
    bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
    std::int64_t value = 0;
    // Parses from the minus sign, not from the digits, so the lowest 64-bit value fits too.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Slot> parse_slot(std::string_view text) {
    text = text::trim(text);
    if (text == "left" || text == "L" || text == "l") return Slot::Left;
    if (text == "center" || text == "C" || text == "c") return Slot::Center;
    if (text == "right" || text == "R" || text == "r") return Slot::Right;
    return std::nullopt;
}

}  // namespace kestrel::script
