/*
 * Reads message files: a table of 16-bit section bases followed by the sections, whose texts end
 * in a NUL byte. parse_message_file splits the file into views without copying, and
 * SectionMessages then reads a dialogue or a single message at an offset within its section and
 * decodes the text. Bounds are checked before each read, and a failure comes back as a
 * MessageError whose text() words it for the notes.
 */
#include "kestrel/import/scenario/messages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kestrel/import/text/legacy.hpp"
#include "kestrel/util/byte_reader.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::import::scenario {
namespace {

using kestrel::util::Overload;

}  // namespace

std::string MessageError::text() const {
    return std::visit(
        Overload{
            [](const TooShort& e) { return fmt::format("message file too short ({} bytes)", e.length); },
            [](const BadTableSize& e) {
                return fmt::format(
                    "message file: first section base {:#x} is not a table size (even, non-zero, within {} "
                    "bytes)",
                    e.first_base, e.file_length);
            },
            [](const SectionPastEnd& e) {
                return fmt::format("message file: section {} base {:#x} lies past the end ({:#x} bytes)",
                                   e.index, e.base, e.file_length);
            },
            [](const OffsetOutsideSection& e) {
                return fmt::format("message offset {:#x} outside its section ({:#x} bytes)", e.offset,
                                   e.section_length);
            },
            [](const NoTerminatingNul& e) {
                return fmt::format("message at {:#x} has no terminating NUL in its section", e.offset);
            },
            [](const DialoguePastSection& e) {
                return fmt::format("dialogue at {:#x} runs past its section without the 0xFFFF terminator",
                                   e.offset);
            },
        },
        kind);
}

// The first section starts right after the table, so its base is also the table's size in bytes: a
// first base of 6 means three sections. The sections are views, so the file's bytes must outlive
// the result.
std::expected<MessageFile, MessageError> parse_message_file(std::span<const std::uint8_t> bytes) {
    using E = MessageError;
    const std::uint64_t length = bytes.size();
    if (length < 2) return std::unexpected(E{E::TooShort{length}});
    util::ByteReader in(bytes);
    const std::uint64_t table = in.u16le_at(0);
    if (table == 0 || table % 2 != 0 || table > length)
        return std::unexpected(E{E::BadTableSize{table, length}});

    // The stored bases are 16 bits wide; each one is widened to lie at or after the one before it,
    // which is how files beyond 64 KiB are laid out.
    std::vector<std::uint64_t> bases;
    bases.reserve(static_cast<std::size_t>(table / 2));
    std::uint64_t previous = 0;
    for (std::uint64_t i = 0; i < table / 2; ++i) {
        // Takes the upper bits from the previous base and adds 64 KiB if the result falls behind
        // it. After 0xfff0, a stored 0x0010 first gives 0x0010 and then 0x10010.
        std::uint64_t base = (previous & ~std::uint64_t{0xffff}) | in.u16le_at(2 * i);
        if (base < previous) base += 0x10000;
        // A base equal to the file length is allowed and gives an empty section.
        if (base > length) return std::unexpected(E{E::SectionPastEnd{i, base, length}});
        bases.push_back(base);
        previous = base;
    }

    MessageFile file;
    file.sections.reserve(bases.size());
    for (std::size_t i = 0; i < bases.size(); ++i) {
        // A section runs to the next base, the last one to the end of the file. The widened bases
        // never decrease, so the length cannot go below zero.
        const std::uint64_t end = i + 1 < bases.size() ? bases[i + 1] : length;
        file.sections.push_back(MessageSection{
            bytes.subspan(static_cast<std::size_t>(bases[i]), static_cast<std::size_t>(end - bases[i])),
            bases[i]});
    }
    return file;
}

// Each line is a 16-bit code and a NUL-terminated text, and the code 0xffff ends the dialogue. For
// a line at 0 with a two-byte text, the text starts at 2, its NUL is at 4 and the next code is
// read at 5. The returned texts are views into the section.
std::expected<std::vector<RawDialogueLine>, MessageError> read_dialogue(std::span<const std::uint8_t> section,
                                                                        std::size_t offset) {
    using E = MessageError;
    const std::size_t length = section.size();
    if (offset >= length) return std::unexpected(E{E::OffsetOutsideSection{offset, length}});
    // Reports where the dialogue starts, not the place where reading ran out.
    const auto past = std::unexpected(E{E::DialoguePastSection{offset}});
    if (length - offset < 2) return past;
    std::vector<RawDialogueLine> lines;
    std::size_t p = offset;
    util::ByteReader in(section);
    for (;;) {
        const std::uint16_t code = in.u16le_at(p);
        // A terminator in first place gives an empty dialogue, not an error.
        if (code == 0xffff) return lines;
        const std::size_t start = p + 2;
        if (start >= length) return past;
        const auto text = section.subspan(start);
        const auto nul = std::find(text.begin(), text.end(), std::uint8_t{0});
        if (nul == text.end()) return past;
        const auto text_length = static_cast<std::size_t>(nul - text.begin());
        lines.push_back(RawDialogueLine{code, text.first(text_length)});
        p = start + text_length + 1;
        // Makes sure two bytes are left for the next code. Testing p first keeps the unsigned
        // subtraction from wrapping.
        if (p > length || length - p < 2) return past;
    }
}

// Decoding makes owned strings, so the result no longer depends on the section's bytes.
std::expected<std::vector<DialogueLine>, std::string> SectionMessages::dialogue(std::uint16_t offset) const {
    const auto raw = read_dialogue(section_.bytes, offset);
    if (!raw) return std::unexpected(raw.error().text());
    std::vector<DialogueLine> lines;
    lines.reserve(raw->size());
    for (const auto& line : *raw)
        lines.push_back({line.code, text::decode_legacy_text(line.text, big5_)});
    return lines;
}

// The offset counts from the start of the section. If it points straight at a NUL, the text passed
// on for decoding is empty and no error is raised.
std::expected<std::string, std::string> SectionMessages::message(std::uint16_t offset) const {
    const auto bytes = section_.bytes;
    if (offset >= bytes.size())
        return std::unexpected(MessageError{MessageError::OffsetOutsideSection{offset, bytes.size()}}.text());
    const auto text = bytes.subspan(offset);
    const auto nul = std::find(text.begin(), text.end(), std::uint8_t{0});
    if (nul == text.end())
        return std::unexpected(MessageError{MessageError::NoTerminatingNul{offset}}.text());
    return text::decode_legacy_text(text.first(static_cast<std::size_t>(nul - text.begin())), big5_);
}

}  // namespace kestrel::import::scenario
