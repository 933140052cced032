#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The opcodes of the scene scripts: each one's name, operand layout and what it does in the game the
// scenario comes from, and the tunes that have a music key of their own.

namespace kestrel::import::scenario {

// What an operand's value refers to.
enum class OperandKind : std::uint8_t {
    Number = 0,    // coordinates, counts, modes, codes
    Person = 1,    // a 16-bit person number; 0xFFFF is an empty roster slot, 0x400 any unit
    Dialogue = 2,  // offset of a dialogue in the scene's message section
    Text = 3,      // offset of one NUL-terminated message in the scene's message section
    Item = 4,
    Map = 5,  // a 16-bit map code; 0x3000 + n is battle map n
    Flag = 6,
    Block = 7,  // a block of the same scene
    Song = 8,   // a tune of TUNES.Q9
    Class = 9,
};

// How a command's operands are laid out: a plain list, or one of the formats read by hand.
enum class CommandFormat : std::uint8_t {
    OperandList = 0,
    BattleSetup = 1,
    BattleRoster = 2,
    IfFlags = 3,
    EnableList = 4,
    ShopItems = 5,
    SetAi = 6,
    End = 7,
};

struct OperandSpec {
    std::string_view name;
    OperandKind kind = OperandKind::Number;
    bool wide = false;  // two bytes, low byte first; otherwise one
};

struct OpcodeDescriptor {
    CommandFormat format = CommandFormat::OperandList;
    std::span<const OperandSpec> operands;  // empty for the formats read by hand
    std::string_view name;
    std::string_view description;
    std::uint8_t opcode = 0;
};

// The catalogue entry of an opcode; none for 0x19 and for 0x3E to 0xFE.
[[nodiscard]] const OpcodeDescriptor* opcode_descriptor(std::uint8_t opcode);

// Every entry, the end opcode first, then 0x00 to 0x3D without 0x19.
[[nodiscard]] std::span<const OpcodeDescriptor> opcode_catalogue();

// The music key of the converted pack for a tune of TUNES.Q9, or none.
[[nodiscard]] std::optional<std::string_view> song_key_for_tune(std::uint32_t tune);

}  // namespace kestrel::import::scenario
