/*
 * Turns scene commands and records into the bytes a scene decoder reads, so tests can state a
 * script by opcode names. The builders make command values from the catalogue. `assemble_command`
 * looks the name up again to pick a layout, `assemble_script` joins commands, and `assemble_scene`
 * places the scripts behind their records and fills in the offsets. Message sections go their own
 * way through `SectionWriter` and `write_message_file`, and `write_scenario_part` pairs both
 * results. Words are written low byte first.
 */
#include "support/scene_assembler.hpp"

#include <initializer_list>
#include <stdexcept>

#include "kestrel/import/scenario/catalogue.hpp"
#include "support/ls11_writer.hpp"

namespace kestrel::import::testing {
namespace {

using namespace scenario;

// Searches the catalogue from the front, so the first entry of that name wins. An unknown name
// throws, which makes a misspelt opcode fail where it is used.
const OpcodeDescriptor& descriptor(std::string_view name) {
    for (const OpcodeDescriptor& d : opcode_catalogue())
        if (d.name == name) return d;
    throw std::invalid_argument("no opcode named " + std::string(name));
}

// Byte by byte: g++ 12's release build misreads a range insert at the end of the vector as an overflow.
void put_bytes(SceneBytes& out, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes)
        out.push_back(b);
}

// Low byte first: 0x1234 becomes 34 12.
void put16(SceneBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The count goes into one byte, so a list must have at most 255 entries.
void put_list(SceneBytes& out, const ByteList& list) {
    out.push_back(static_cast<std::uint8_t>(list.size()));
    out.insert(out.end(), list.begin(), list.end());
}

// The size is fixed: 11 header bytes and 30 slots of 9 bytes, 281 after the opcode, however many
// slots are given. Slots past the thirtieth are not written.
void put_setup(SceneBytes& out, const BattleSetup& s) {
    const std::uint16_t victory = s.victory_officer.value_or(0);
    const std::uint16_t defeat = s.defeat_officer.value_or(0);
    const auto& h = s.header_bytes;
    // A presence byte stands before each officer word, so officer 0 differs from no officer,
    // though both store the word 0.
    put_bytes(out, {h[0], h[1], h[2], h[3], static_cast<std::uint8_t>(s.victory_officer ? 1 : 0)});
    put16(out, victory);
    out.push_back(h[4]);
    out.push_back(static_cast<std::uint8_t>(s.defeat_officer ? 1 : 0));
    put16(out, defeat);
    for (std::size_t i = 0; i < 30; ++i) {
        if (i >= s.slots.size()) {
            // Person 0xFFFF fills an unused slot, which keeps the payload at its full length.
            put_bytes(out, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0});
            continue;
        }
        const RosterSlot& slot = s.slots[i];
        // Extra bytes of another count are replaced by zeros, so the slot stays 9 bytes wide. The
        // first goes before the flag pair, the other two after it.
        const ByteList extra = slot.extra.size() == 3 ? slot.extra : ByteList{0, 0, 0};
        put16(out, slot.person);
        put_bytes(out, {slot.byte2, slot.byte3, extra[0], static_cast<std::uint8_t>(slot.flag ? 1 : 0),
                        slot.flag.value_or(0), extra[1], extra[2]});
    }
}

// One side byte, then 30 slots of 13 bytes, 391 in all. Unused slots are filled with person 0xFFFF
// as in `put_setup`, but the slots are wider and take two extra bytes.
void put_roster(SceneBytes& out, const BattleRoster& r) {
    out.push_back(r.ally ? 1 : 0);
    for (std::size_t i = 0; i < 30; ++i) {
        if (i >= r.slots.size()) {
            put_bytes(out, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            continue;
        }
        const RosterSlot& slot = r.slots[i];
        const ByteList extra = slot.extra.size() == 2 ? slot.extra : ByteList{0, 0};
        put16(out, slot.person);
        put_bytes(out, {slot.byte2, slot.byte3, static_cast<std::uint8_t>(slot.flag ? 1 : 0),
                        slot.flag.value_or(0), extra[0], extra[1], slot.opt_d.value_or(0)});
        // Unlike the flag, these optional fields have no presence byte: an absent value and 0 give
        // the same bytes.
        put16(out, slot.word.value_or(0));
        out.push_back(slot.opt_b.value_or(0));
        out.push_back(slot.opt_c.value_or(0));
    }
}

}  // namespace

ScenarioCommand op(std::string_view name, std::initializer_list<std::uint16_t> values) {
    const OpcodeDescriptor& d = descriptor(name);
    if (d.format != CommandFormat::OperandList && d.format != CommandFormat::End)
        throw std::invalid_argument(std::string(name) + " takes a special payload");
    // Checked before the loop below, which advances through the values once per catalogue operand
    // and would otherwise run past their end.
    if (values.size() != d.operands.size())
        throw std::invalid_argument(std::string(name) + ": wrong number of operands");
    Operands operands;
    auto value = values.begin();
    for (const OperandSpec& spec : d.operands)
        operands.push_back({spec.name, *value++, spec.kind});
    return {std::move(operands), d.name, 0, d.opcode};
}

// The payload is not checked here. One that does not fit the name's format makes `std::get` throw
// in `assemble_command`.
ScenarioCommand special(std::string_view name, CommandPayload payload) {
    const OpcodeDescriptor& d = descriptor(name);
    return {std::move(payload), d.name, 0, d.opcode};
}

ScenarioCommand if_flags(std::uint8_t skip, std::vector<std::uint8_t> set, std::vector<std::uint8_t> clear) {
    return special("if_flags", IfFlags{skip, std::move(set), std::move(clear)});
}

// The operand names matter, since `assemble_command` takes the widths from them. Mode 3 with {7}
// writes 7 as a two-byte target; mode 4 with {5, 6} writes p1 and p2 as one byte each.
ScenarioCommand set_ai(std::uint16_t person, std::uint8_t mode, std::initializer_list<std::uint16_t> rest) {
    Operands operands = {{"person", person, OperandKind::Person}, {"mode", mode, OperandKind::Number}};
    const char* names[2] = {"p1", "p2"};
    std::size_t i = 0;
    for (std::uint16_t v : rest) {
        if (mode <= 2)
            operands.push_back({"unused", v, OperandKind::Number});
        else if (mode == 3 || mode == 5)
            operands.push_back({"target", v, OperandKind::Person});
        else
            operands.push_back({names[i++ % 2], v, OperandKind::Number});
    }
    return special("set_ai", std::move(operands));
}

RosterSlot setup_slot(std::uint16_t person, std::optional<std::uint8_t> flag, std::uint8_t x,
                      std::uint8_t y) {
    return RosterSlot{{0, 0, 0}, std::nullopt, flag, std::nullopt, std::nullopt, std::nullopt, person, x, y};
}

// Has two extra bytes and a value in every optional field but the flag, because `put_roster`
// writes all of these for each slot.
RosterSlot roster_slot(std::uint16_t person, std::optional<std::uint8_t> flag, std::uint8_t x,
                       std::uint8_t y) {
    return RosterSlot{{0, 0}, 0, flag, 1, 1, 0, person, x, y};
}

// Leaves the defeat officer absent and puts the turn limit in the second header byte.
ScenarioCommand battle_setup(std::optional<std::uint16_t> victory, std::vector<RosterSlot> slots,
                             std::uint8_t turn_limit) {
    return special("battle_setup",
                   BattleSetup{victory, std::nullopt, {0, turn_limit, 0, 0, 0}, std::move(slots)});
}

ScenarioCommand battle_roster(bool ally, std::vector<RosterSlot> slots) {
    return special("battle_roster", BattleRoster{ally, std::move(slots)});
}

// Opcode and layout come from the catalogue entry for the command's name; the command's own opcode
// field is not read.
SceneBytes assemble_command(const ScenarioCommand& command) {
    const OpcodeDescriptor& d = descriptor(command.name);
    SceneBytes out{d.opcode};
    switch (d.format) {
        case CommandFormat::OperandList:
        case CommandFormat::SetAi:
        case CommandFormat::End: {
            const auto& operands = std::get<Operands>(command.payload);
            for (std::size_t i = 0; i < operands.size(); ++i) {
                // set_ai's own layout: person and the mode-dependent words are wide, mode, p1 and p2 one
                // byte.
                const bool wide = d.format == CommandFormat::SetAi
                                      ? (operands[i].name == "person" || operands[i].name == "unused" ||
                                         operands[i].name == "target")
                                      : d.operands[i].wide;
                if (wide)
                    put16(out, operands[i].value);
                else
                    out.push_back(static_cast<std::uint8_t>(operands[i].value));
            }
            break;
        }
        case CommandFormat::BattleSetup:
            put_setup(out, std::get<BattleSetup>(command.payload));
            break;
        case CommandFormat::BattleRoster:
            put_roster(out, std::get<BattleRoster>(command.payload));
            break;
        case CommandFormat::IfFlags: {
            const auto& guard = std::get<IfFlags>(command.payload);
            out.push_back(guard.mode);
            put_list(out, guard.first);
            put_list(out, guard.second);
            break;
        }
        case CommandFormat::EnableList: {
            const auto& list = std::get<EnableList>(command.payload);
            // Count and reset flag share a byte: three entries with reset give 0x83. More than 127
            // entries would run into the flag bit.
            out.push_back(static_cast<std::uint8_t>(list.entries.size() | (list.reset ? 0x80 : 0)));
            for (const std::uint8_t entry : list.entries)
                out.push_back(entry);
            break;
        }
        case CommandFormat::ShopItems:
            put_list(out, std::get<ShopItems>(command.payload).items);
            break;
    }
    return out;
}

SceneBytes assemble_script(std::span<const ScenarioCommand> commands) {
    SceneBytes out;
    for (const ScenarioCommand& c : commands) {
        const SceneBytes bytes = assemble_command(c);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // The empty test must come first, as `back()` needs an element. An empty script becomes the
    // single byte 0xFF.
    if (commands.empty() || commands.back().name != "end") out.push_back(0xFF);
    return out;
}

SceneBytes assemble_scene(std::span<const BlockSpec> blocks) {
    SceneBytes out;
    const std::size_t table = 2 * blocks.size() + 2;
    // Two bytes per block and two more. The loop overwrites all but the last pair, which stays FF
    // FF behind the block offsets: two blocks give a 6-byte table, and the first block starts at
    // 6.
    out.resize(table, 0xFF);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const std::size_t base = out.size();
        out[2 * k] = static_cast<std::uint8_t>(base);
        out[2 * k + 1] = static_cast<std::uint8_t>(base >> 8);
        const auto& records = blocks[k].records;
        // Script offsets count from the block's start, past its 10-byte records and the 10-byte
        // marker. With two records and a first script of 3 bytes, the scripts are at 30 and 33.
        std::size_t script_at = 10 * records.size() + 10;
        std::vector<SceneBytes> scripts;
        for (const RecordSpec& r : records) {
            scripts.push_back(assemble_script(r.script));
            out.push_back(static_cast<std::uint8_t>((r.kind & 0x7F) | (r.flag0 ? 0x80 : 0)));
            out.push_back(static_cast<std::uint8_t>((r.group & 0x7F) | (r.flag1 ? 0x80 : 0)));
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back(static_cast<std::uint8_t>(r.value_a >> shift));
            put16(out, r.value_b);
            put16(out, static_cast<std::uint16_t>(script_at));
            script_at += scripts.back().size();
        }
        out.insert(out.end(), 10, 0xFF);
        // Must keep the order of the records, since their offsets were summed in it.
        for (const SceneBytes& s : scripts)
            out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// The offset is taken before the text is added: after "hi" at 0 and its closing zero, the next
// text is at 3.
std::uint16_t SectionWriter::message(std::string_view text) {
    const auto at = static_cast<std::uint16_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return at;
}

// Each line is a code word and a zero-ended text, and 0xFFFF closes the list, so it cannot serve
// as a line's code.
std::uint16_t SectionWriter::dialogue(std::span<const std::pair<std::uint16_t, std::string>> lines) {
    const auto at = static_cast<std::uint16_t>(bytes_.size());
    for (const auto& [code, text] : lines) {
        put16(bytes_, code);
        message(text);
    }
    put16(bytes_, 0xFFFF);
    return at;
}

// Offsets count from the file's start and so include the table: sections of 3 and 5 bytes are at 4
// and 7.
SceneBytes write_message_file(std::span<const SceneBytes> sections) {
    SceneBytes out;
    std::size_t base = 2 * sections.size();
    for (const SceneBytes& s : sections) {
        put16(out, static_cast<std::uint16_t>(base));
        base += s.size();
    }
    for (const SceneBytes& s : sections)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

ScenarioPartFiles write_scenario_part(std::span<const SceneBytes> scenes,
                                      std::span<const SceneBytes> sections) {
    std::vector<Ls11Content> entries;
    // The flag alternates by index, so two scenes are enough to have both kinds of entry in one
    // archive.
    for (std::size_t i = 0; i < scenes.size(); ++i)
        entries.push_back({scenes[i], i % 2 == 1});
    return {write_ls11(entries), write_message_file(sections)};
}

std::vector<ScenarioCommand> without_offsets(std::span<const ScenarioCommand> commands) {
    std::vector<ScenarioCommand> out(commands.begin(), commands.end());
    for (ScenarioCommand& c : out)
        c.offset = 0;
    return out;
}

}  // namespace kestrel::import::testing
