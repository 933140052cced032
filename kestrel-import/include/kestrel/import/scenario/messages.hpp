#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::import::scenario {

// Why a message file, a dialogue or a message could not be read.
struct MessageError {
    struct TooShort {
        std::uint64_t length;
    };
    struct BadTableSize {
        std::uint64_t first_base, file_length;
    };
    struct SectionPastEnd {
        std::uint64_t index, base, file_length;
    };
    struct OffsetOutsideSection {
        std::uint64_t offset, section_length;
    };
    struct NoTerminatingNul {
        std::uint64_t offset;
    };
    struct DialoguePastSection {
        std::uint64_t offset;  // where the dialogue starts
    };
    std::variant<TooShort, BadTableSize, SectionPastEnd, OffsetOutsideSection, NoTerminatingNul,
                 DialoguePastSection>
        kind;

    [[nodiscard]] std::string text() const;
};

// The texts of one scene. `bytes` is a view into the file's bytes, which must outlive it.
struct MessageSection {
    std::span<const std::uint8_t> bytes;
    std::uint64_t base = 0;  // file offset
};

// The sections of a message file, in file order: section i belongs to scene i of the scenario part.
// Its sections are views into the bytes it was parsed from.
struct MessageFile {
    std::vector<MessageSection> sections;
};

// One line of a dialogue as stored: the 16-bit value before the text (the speaker's person number)
// and the text bytes without their NUL, a view into the section.
struct RawDialogueLine {
    std::uint16_t code = 0;
    std::span<const std::uint8_t> text;
};

struct DialogueLine {
    std::uint16_t code = 0;
    std::string text;

    friend bool operator==(const DialogueLine&, const DialogueLine&) = default;
};

[[nodiscard]] std::expected<MessageFile, MessageError> parse_message_file(
    std::span<const std::uint8_t> bytes);
// A temporary buffer would be gone before its sections are read.
std::expected<MessageFile, MessageError> parse_message_file(std::vector<std::uint8_t>&&) = delete;

// The dialogue that starts `offset` bytes into the section: {code, text, NUL} groups up to a code of
// 0xFFFF.
[[nodiscard]] std::expected<std::vector<RawDialogueLine>, MessageError> read_dialogue(
    std::span<const std::uint8_t> section, std::size_t offset);

// How a scene's texts are read; offsets count from the start of the scene's section. Errors come as
// their text, for the conversions' notes.
class MessageSource {
  public:
    virtual ~MessageSource() = default;
    [[nodiscard]] virtual std::expected<std::vector<DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const = 0;
    [[nodiscard]] virtual std::expected<std::string, std::string> message(std::uint16_t offset) const = 0;
};

// The texts of one section of a message file, decoded as Big5 when `big5` is set and as EUC-KR
// otherwise. It keeps the section's view: the file's bytes must outlive it.
class SectionMessages final : public MessageSource {
  public:
    SectionMessages(MessageSection section, bool big5) : section_(section), big5_(big5) {}

    [[nodiscard]] std::expected<std::vector<DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const override;
    [[nodiscard]] std::expected<std::string, std::string> message(std::uint16_t offset) const override;

  private:
    MessageSection section_;
    bool big5_;
};

}  // namespace kestrel::import::scenario
