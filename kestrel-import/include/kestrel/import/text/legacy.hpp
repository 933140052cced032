#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::import::text {

// Decodes the original's text bytes: Big5 when `big5` is set, EUC-KR otherwise, both as the WHATWG
// Encoding Standard's decoders read them. A malformed or unmapped sequence becomes U+FFFD and decoding
// goes on; an ASCII byte that ends a sequence early is read again as itself. Never fails, and the
// result is always valid UTF-8.
[[nodiscard]] std::string decode_legacy_text(std::span<const std::uint8_t> bytes, bool big5);

// A fixed-width text field: the bytes before its first NUL (all of them when it has none), decoded.
[[nodiscard]] std::string decode_legacy_field(std::span<const std::uint8_t> field, bool big5);

// A half-width katakana reading field of up to 8 bytes, up to its first NUL: 0x20..0x7E as ASCII,
// 0xA1..0xDF as U+FF61..U+FF9F, any other byte as U+FFFD.
[[nodiscard]] std::string decode_halfwidth_kana(std::span<const std::uint8_t> field);

// The tidy lines of a multi-line message: split at every CR and LF, trimmed, a leading "number,"
// dropped, a blank between a closing bracket and a Korean particle closed up, brackets removed, and
// empty lines left out.
[[nodiscard]] std::vector<std::string> message_lines(std::string_view text);

// Strict encoders, as the WHATWG encoders map: none when the text is not UTF-8 or holds a character
// that has no code in the encoding.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_euc_kr(std::string_view text);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_big5(std::string_view text);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_shift_jis(std::string_view text);

}  // namespace kestrel::import::text
