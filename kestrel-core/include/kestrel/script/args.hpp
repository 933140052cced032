#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/script/stage.hpp"

// Readers of drama command arguments. Text must be valid UTF-8; whitespace is
// the Unicode White_Space set.

namespace kestrel::script {

// Byte offset of the first White_Space scalar value in `text`, or npos.
std::size_t find_white_space(std::string_view text);

struct SplitCommand {
    std::string_view word;
    std::string_view rest;  // trimmed; empty when the text is one word
};

// Trims `text` and cuts it at its first whitespace.
SplitCommand split_command(std::string_view text);

// The non-empty words of `text` between runs of whitespace.
std::vector<std::string_view> tokens(std::string_view text);

// `args` itself when it is not empty, else "@{word} needs {description}".
[[nodiscard]] std::expected<std::string_view, std::string> required_arg(std::string_view word,
                                                                        std::string_view args,
                                                                        std::string_view description);

// Decimal digits after at most one "+"; no spaces, no "-".
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint8_t> parse_u8(std::string_view text);

// Trimmed decimal integer in the signed 64-bit range. One "+" is dropped
// before the number's own optional sign, so "+100" and "+-5" both read.
std::optional<std::int64_t> parse_signed(std::string_view text);

// "left"/"L"/"l", "center"/"C"/"c", "right"/"R"/"r" after trimming.
std::optional<Slot> parse_slot(std::string_view text);

}  // namespace kestrel::script
