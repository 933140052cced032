/*
 * Builds binary scenes and checks what decode_scene makes of them. A scene is a table of 16-bit
 * block offsets ended by FFFF; a block is a row of 10-byte records ended by ten FF bytes, and a
 * record points, relative to its block, at a script ended by opcode FF. Handwritten bytes pin down
 * layouts and error texts, random scenes go through assemble_scene and back, and a plain second
 * decoder is the reference for damaged input. Other tests hold the decoder to sharing overlapping
 * scripts and blocks, and to a limit for overlaps that are out of step.
 */
#include "kestrel/import/scenario/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/battle_scene.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using namespace testing;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One block at 4 with one record whose script starts at `script_at` (24 or more); the bytes between the
// end-of-records marker and the script are zero.
Bytes one_record_scene(const Bytes& script, std::size_t script_at = 24) {
    // The table takes bytes 0 to 3, the record 4 to 13 and the end marker 14 to 23, which makes 24
    // the earliest place for a script.
    Bytes out = {0x04, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    // The record stores the script's place relative to the block at 4, so a start at 24 is written
    // as 20, low byte first.
    out.push_back(static_cast<std::uint8_t>(script_at - 4));
    out.push_back(static_cast<std::uint8_t>((script_at - 4) >> 8));
    out.insert(out.end(), 10, 0xFF);
    out.resize(script_at, 0);
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

// A decoding failure is recorded without ending the test, since a fatal assertion cannot be used
// in a function that returns a value. Callers therefore check the number of commands before they
// index into the list.
std::vector<ScenarioCommand> commands_of(const Bytes& script) {
    auto scene = decode_scene(one_record_scene(script));
    EXPECT_TRUE(scene) << scene.error().text();
    if (!scene) return {};
    const auto& commands = scene->blocks.at(0).records[0].commands;
    // The commands are copied out because the scene that was decoded here ends with this function.
    return {commands.begin(), commands.end()};
}

TEST(DecodeScene, RefusesBrokenEntriesWithTheirTexts) {
    struct Case {
        const char* what;
        Bytes entry;
        const char* text;
    };
    // The block offset 0x10 equals the size of 16 bytes, the first value that is out of range.
    Bytes sixteen = {0x10, 0x00, 0xFF, 0xFF};
    sixteen.resize(16, 0);
    // Blocks 0 and 1 share the marker at 8. Block 2, at 18, has one record and then the data ends.
    // That record's script offset of 2 leads to byte 20, an FF inside the record itself, so the
    // absent marker is the sole reason to refuse.
    const Bytes block2_open = cat({{0x08, 0x00, 0x08, 0x00, 0x12, 0x00, 0xFF, 0xFF},
                                   Bytes(10, 0xFF),
                                   {0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}});
    Bytes code_outside = one_record_scene({0xFF});
    code_outside[12] = 0x40;  // the script would start at 0x44
    // Scripts start at 0x18 unless a case gives another place. With 40 nops and no end, the error
    // names opcode 0xff at 0x40, where the end was expected. An instruction cut short is reported
    // at its opcode, not where the bytes stop. The setup has 29 of its 30 nine-byte slots, and the
    // flag and shop lists hold one entry fewer than their counts say.
    const Case cases[] = {
        {"empty", {}, "scene: block table has no FFFF terminator"},
        {"one byte", {0xFF}, "scene: block table has no FFFF terminator"},
        {"no terminator", {0x04, 0x00, 0x00, 0x00}, "scene: block table has no FFFF terminator"},
        {"odd byte after the table", {0x04, 0x00, 0xFF}, "scene: block table has no FFFF terminator"},
        {"block at the end", sixteen, "scene: block offset 0x10 lies outside the scene"},
        {"records run off", block2_open, "scene: block 2 has no end-of-records marker"},
        {"script outside", code_outside, "scene: code offset 0x44 lies outside the scene"},
        {"no end opcode", one_record_scene(Bytes(40, 0x31)),
         "scene: opcode 0xff at 0x40 runs past the end of the scene"},
        {"operand cut", one_record_scene({0x31, 0x09, 0x05}),
         "scene: opcode 0x09 at 0x19 runs past the end of the scene"},
        {"unknown 0x19", one_record_scene({0x31, 0x19, 0xFF}, 0x29), "scene: unknown opcode 0x19 at 0x2a"},
        {"unknown 0x3e", one_record_scene({0x3E}), "scene: unknown opcode 0x3e at 0x18"},
        {"unknown 0xfe", one_record_scene({0x31, 0xFE}), "scene: unknown opcode 0xfe at 0x19"},
        {"AI mode 7", one_record_scene({0x1C, 0x01, 0x00, 0x07, 0, 0, 0xFF}, 0x30),
         "scene: AI instruction at 0x30 has undefined mode 7"},
        {"AI mode cut", one_record_scene({0x1C, 0x01, 0x00}),
         "scene: opcode 0x1c at 0x18 runs past the end of the scene"},
        {"AI operands cut", one_record_scene({0x1C, 0x01, 0x00, 0x04, 9}),
         "scene: opcode 0x1c at 0x18 runs past the end of the scene"},
        {"setup cut", one_record_scene(cat({{0x03}, Bytes(11 + 29 * 9, 0xFF)})),
         "scene: opcode 0x03 at 0x18 runs past the end of the scene"},
        {"flag list cut", one_record_scene({0x21, 1, 3, 7, 8}),
         "scene: opcode 0x21 at 0x18 runs past the end of the scene"},
        {"shop list cut", one_record_scene({0x32, 2, 7}),
         "scene: opcode 0x32 at 0x18 runs past the end of the scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto scene = decode_scene(c.entry);
        ASSERT_FALSE(scene);
        EXPECT_EQ(scene.error().text(), c.text);
    }
    // Offset 1 is the size of this one-byte input, so the start is checked by decode_commands too
    // when it is called directly.
    const auto outside = decode_commands(Bytes{0xFF}, 1);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().text(), "scene: code offset 0x1 lies outside the scene");
}

TEST(DecodeScene, ReadsBlocksAndRecords) {
    // A terminator alone is a valid scene without blocks.
    const auto empty = decode_scene(Bytes{0xFF, 0xFF});
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_TRUE(empty->blocks.empty());

    // Block 0 has no records; block 1 has a record of kind 5 with flag0, and one of byte 0 0xFF that
    // is not the end marker; block 2 repeats block 1's offset.
    Bytes entry = cat({{0x08, 0x00, 0x12, 0x00, 0x12, 0x00, 0xFF, 0xFF},
                       Bytes(10, 0xFF),
                       {0x85, 0x83, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x1E, 0x00},
                       {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1E, 0x00},
                       Bytes(10, 0xFF),
                       {0xFF}});
    const auto scene = decode_scene(entry);
    ASSERT_TRUE(scene) << scene.error().text();
    ASSERT_EQ(scene->blocks.size(), 3u);
    // The table fills 8 bytes and block 0 is just a marker. Block 1 starts at 0x12, with records
    // at 0x12 and 0x1C and its marker at 0x26. Both records store 0x1E, which leads to the script
    // at 0x12 + 0x1E = 0x30.
    EXPECT_EQ(scene->blocks[0].offset, 8u);
    EXPECT_TRUE(scene->blocks[0].records.empty());
    ASSERT_EQ(scene->blocks[1].records.size(), 2u);
    EXPECT_EQ(scene->blocks[2], scene->blocks[1]);

    // Byte 0x85 splits into its top bit, flag0, and kind 5; 0x83 likewise into flag1 and group 3.
    // The bytes 01 02 03 04 are low byte first and give 0x04030201.
    const SceneRecord& first = scene->blocks[1].records[0];
    EXPECT_EQ(first.kind, 5);
    EXPECT_EQ(first.kind_name, "campaign_location");
    EXPECT_TRUE(first.flag0);
    EXPECT_TRUE(first.flag1);
    EXPECT_EQ(first.group, 3);
    EXPECT_EQ(first.value_a, 0x04030201u);
    EXPECT_EQ(first.value_b, 0x0605);
    EXPECT_EQ(first.offset, 0x12u);
    EXPECT_EQ(first.script_offset, 0x30u);
    ASSERT_EQ(first.commands.size(), 1u);
    EXPECT_EQ(first.commands[0].name, "end");
    EXPECT_EQ(first.commands[0].offset, 0x30u);
    EXPECT_TRUE(std::get<Operands>(first.commands[0].payload).empty());

    // The first byte is 0xFF as in the marker, but the second is 0x7F, and a marker needs all ten
    // bytes to be FF. The record is kept, with a kind that has no name.
    const SceneRecord& odd = scene->blocks[1].records[1];
    EXPECT_EQ(odd.kind, 0x7F);
    EXPECT_EQ(odd.kind_name, "unknown");
    EXPECT_EQ(odd.group, 0x7F);
    EXPECT_EQ(odd.commands.size(), 1u);

    struct KindName {
        std::uint8_t kind;
        const char* name;
    };
    // 10 and 13 have no name, so both a gap between known kinds and the value after 12 are tried.
    for (const auto& k : {KindName{0, "run"}, KindName{4, "unit_contact"}, KindName{9, "turn"},
                          KindName{10, "unknown"}, KindName{12, "unit_defeated"}, KindName{13, "unknown"}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(record_kind_name(k.kind), k.name);
    }
}

TEST(DecodeScene, ReadsTheSpecialPayloads) {
    // Battle setup: every slot empty, H4 = 0 with a victory word present, H8 set.
    Bytes setup = {0x03, 1, 25, 3, 4, 0, 0x34, 0x12, 7, 1, 0x2C, 0x01};
    // A 9-byte slot whose first word is FFFF is empty and does not appear in the result.
    for (int i = 0; i < 30; ++i)
        setup.insert(setup.end(), {0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7});
    setup[12 + 9 * 4] = 0x05;  // slot 4: person 0xFF05
    setup[12 + 9 * 4 + 1] = 0x00;
    const auto setup_commands = commands_of(cat({setup, {0xFF}}));
    ASSERT_EQ(setup_commands.size(), 2u);
    const auto& s = std::get<BattleSetup>(setup_commands[0].payload);
    EXPECT_FALSE(s.victory_officer);
    EXPECT_EQ(s.defeat_officer, std::uint16_t{300});
    EXPECT_EQ(s.header_bytes, (std::array<std::uint8_t, 5>{1, 25, 3, 4, 7}));
    ASSERT_EQ(s.slots.size(), 1u);
    // Person 5 is followed by 1 and 2; the 4 switches on the byte after it, 5, and the bytes 3, 6
    // and 7 are kept as extras.
    EXPECT_EQ(s.slots[0],
              (RosterSlot{{3, 6, 7}, std::nullopt, 5, std::nullopt, std::nullopt, std::nullopt, 5, 1, 2}));

    // Battle roster: an ally roster with one slot whose flag byte is off.
    Bytes roster = {0x22, 2};
    for (int i = 0; i < 30; ++i)
        roster.insert(roster.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const Bytes slot = {0x2C, 0x01, 4, 5, 0, 9, 1, 2, 3, 0x10, 0x20, 11, 12};
    // Two bytes, the opcode and the side, come before the 13-byte slots, so this fills the last
    // one, index 29. Its switch byte is 0, and the 9 behind it is dropped.
    std::copy(slot.begin(), slot.end(), roster.begin() + 2 + 13 * 29);
    const auto roster_commands = commands_of(cat({roster, {0xFF}}));
    ASSERT_EQ(roster_commands.size(), 2u);
    const auto& r = std::get<BattleRoster>(roster_commands[0].payload);
    EXPECT_TRUE(r.ally);
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0], (RosterSlot{{1, 2}, 0x2010, std::nullopt, 11, 12, 3, 300, 4, 5}));

    struct Case {
        const char* what;
        Bytes script;
        CommandPayload payload;
    };
    using K = OperandKind;
    // The enable list packs two things into one byte: 0x83 is the reset bit plus a count of 3. An
    // AI instruction is read by its mode: modes 1 and 5 take a word, mode 6 two bytes.
    const Case cases[] = {
        {"if flags", {0x21, 2, 2, 3, 4, 1, 9, 0xFF}, IfFlags{2, {3, 4}, {9}}},
        {"if flags, no lists", {0x21, 0, 0, 0, 0xFF}, IfFlags{0, {}, {}}},
        {"enable list with reset", {0x20, 0x83, 1, 2, 3, 0xFF}, EnableList{true, {1, 2, 3}}},
        {"enable list empty", {0x20, 0x00, 0xFF}, EnableList{false, {}}},
        {"shop items", {0x32, 2, 7, 8, 0xFF}, ShopItems{{7, 8}}},
        {"set_ai mode 1",
         {0x1C, 0x05, 0x00, 1, 0x34, 0x12, 0xFF},
         Operands{{"person", 5, K::Person}, {"mode", 1, K::Number}, {"unused", 0x1234, K::Number}}},
        {"set_ai mode 5",
         {0x1C, 0x05, 0x00, 5, 0x07, 0x00, 0xFF},
         Operands{{"person", 5, K::Person}, {"mode", 5, K::Number}, {"target", 7, K::Person}}},
        {"set_ai mode 6",
         {0x1C, 0x05, 0x00, 6, 8, 9, 0xFF},
         Operands{
             {"person", 5, K::Person}, {"mode", 6, K::Number}, {"p1", 8, K::Number}, {"p2", 9, K::Number}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto commands = commands_of(c.script);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].payload, c.payload);
        EXPECT_EQ(commands[1].name, "end");
        // Assembling the decoded command must give back its bytes without the closing FF. The
        // random test below relies on the same assembler.
        EXPECT_EQ(assemble_command(commands[0]), Bytes(c.script.begin(), c.script.end() - 1));
    }
}

// Random scripts of every command, assembled into a scene of several blocks, decode back to the same
// commands, records and offsets.
TEST(DecodeScene, AssembledScenesDecodeBack) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(54);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    auto word = [&] { return static_cast<std::uint16_t>(rng()); };
    auto bytes = [&](std::size_t max) {
        ByteList out(rng() % (max + 1));
        for (auto& b : out)
            b = byte();
        return out;
    };
    // At most 30 slots fit in a command. The remainder by 0xFFFF keeps the person below the value
    // that marks an empty slot, which the decoder would drop.
    auto slots = [&](bool setup) {
        std::vector<RosterSlot> out(rng() % 31);
        for (auto& s : out) {
            s = setup ? setup_slot(word() % 0xFFFF, std::nullopt, byte(), byte())
                      : roster_slot(word() % 0xFFFF, std::nullopt, byte(), byte());
            if (rng() % 2) s.flag = byte();
            for (auto& e : s.extra)
                e = byte();
            // The commas make all four assignments depend on the one condition.
            if (!setup) s.word = word(), s.opt_b = byte(), s.opt_c = byte(), s.opt_d = byte();
        }
        return out;
    };
    auto random_command = [&]() -> ScenarioCommand {
        const auto catalogue = opcode_catalogue();
        // An end in the middle would cut the script short and the decoded commands would no longer
        // match the generated ones.
        const OpcodeDescriptor& d = catalogue[1 + rng() % (catalogue.size() - 1)];  // never the end
        switch (d.format) {
            case CommandFormat::BattleSetup: {
                auto c = battle_setup(std::nullopt, slots(true));
                auto& s = std::get<BattleSetup>(c.payload);
                if (rng() % 2) s.victory_officer = word();
                if (rng() % 2) s.defeat_officer = word();
                for (auto& h : s.header_bytes)
                    h = byte();
                return c;
            }
            case CommandFormat::BattleRoster:
                return battle_roster(rng() % 2, slots(false));
            case CommandFormat::IfFlags:
                return special(d.name, IfFlags{byte(), bytes(5), bytes(5)});
            // The limits follow the count bytes: seven bits for an enable list, hence 127, and a
            // full byte for a shop, hence 255.
            case CommandFormat::EnableList:
                return special(d.name, EnableList{rng() % 2 == 0, bytes(127)});
            case CommandFormat::ShopItems:
                return special(d.name, ShopItems{bytes(255)});
            case CommandFormat::SetAi: {
                // Modes stop at 6 because 7 is undefined and would be refused. Modes 4 and 6 carry
                // two single bytes, the others a word.
                const auto mode = static_cast<std::uint8_t>(rng() % 7);
                if (mode == 4 || mode == 6) return set_ai(word(), mode, {byte(), byte()});
                return set_ai(word(), mode, {word()});
            }
            default: {
                Operands operands;
                // A narrow operand gets a value of one byte, as a larger one would not survive the
                // trip through the file.
                for (const OperandSpec& spec : d.operands)
                    operands.push_back({spec.name, spec.wide ? word() : std::uint16_t{byte()}, spec.kind});
                return {std::move(operands), d.name, 0, d.opcode};
            }
        }
    };

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<BlockSpec> blocks(1 + rng() % 4);
        for (auto& block : blocks) {
            block.records.resize(rng() % 4);
            for (auto& r : block.records) {
                r = {static_cast<std::uint8_t>(rng() % 0x7F),
                     static_cast<std::uint8_t>(rng() % 0x80),
                     {},
                     rng() % 2 == 0,
                     rng() % 2 == 0,
                     static_cast<std::uint32_t>(rng()),
                     word()};
                if (r.kind == 0x7F && r.group == 0x7F) r.group = 0;  // would read as the end marker
                r.script.resize(rng() % 8);
                for (auto& c : r.script)
                    c = random_command();
                // Without its end a script would run on into whatever bytes follow it.
                r.script.push_back(op("end"));
            }
        }
        const Bytes entry = assemble_scene(blocks);
        const auto scene = decode_scene(entry);
        ASSERT_TRUE(scene) << scene.error().text();
        ASSERT_EQ(scene->blocks.size(), blocks.size());
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            ASSERT_EQ(scene->blocks[k].records.size(), blocks[k].records.size());
            for (std::size_t i = 0; i < blocks[k].records.size(); ++i) {
                const RecordSpec& want = blocks[k].records[i];
                const SceneRecord& got = scene->blocks[k].records[i];
                EXPECT_EQ(got.kind, want.kind);
                EXPECT_EQ(got.group, want.group);
                EXPECT_EQ(got.flag0, want.flag0);
                EXPECT_EQ(got.flag1, want.flag1);
                EXPECT_EQ(got.value_a, want.value_a);
                EXPECT_EQ(got.value_b, want.value_b);
                // The generated commands carry no real offsets, so the decoded ones are stripped
                // for this comparison and checked on their own below.
                EXPECT_EQ(without_offsets(got.commands.items()), want.script);
                // Offsets advance by each command's own length.
                std::uint32_t at = got.script_offset;
                for (const ScenarioCommand& c : got.commands) {
                    EXPECT_EQ(c.offset, at);
                    at += static_cast<std::uint32_t>(assemble_command(c).size());
                }
            }
        }
    }
}

// A crafted scene can point every record of a block, and every block-table entry, at one place: each
// is decoded once and shared.
TEST(DecodeScene, SharesScriptsAndBlocksThatStartAtOneOffset) {
    // Decoded one by one, this would mean 2000 blocks of 3000 records with 3001 commands each,
    // about 18 billion commands from an input of some 37 kB.
    constexpr std::size_t records = 3000, blocks = 2000, script_length = 3000;
    Bytes entry;
    // The offset to store is the size of the finished table, 2 * 2000 + 2 = 4002, so zeros hold
    // the places until it is known.
    for (std::size_t k = 0; k < blocks; ++k)
        entry.insert(entry.end(), {0x00, 0x00});
    entry.insert(entry.end(), {0xFF, 0xFF});
    const auto block = static_cast<std::uint16_t>(entry.size());
    for (std::size_t k = 0; k < blocks; ++k) {
        entry[2 * k] = static_cast<std::uint8_t>(block);
        entry[2 * k + 1] = static_cast<std::uint8_t>(block >> 8);
    }
    const std::size_t script = 10 * records + 10;
    for (std::size_t i = 0; i < records; ++i)
        entry.insert(entry.end(), {0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(script),
                                   static_cast<std::uint8_t>(script >> 8)});
    entry.insert(entry.end(), 10, 0xFF);
    entry.insert(entry.end(), script_length, 0x31);
    entry.push_back(0xFF);

    const auto scene = decode_scene(entry);
    ASSERT_TRUE(scene) << scene.error().text();
    ASSERT_EQ(scene->blocks.size(), blocks);
    // Equal contents would also pass if the block had been decoded twice; equal addresses show one
    // shared list.
    EXPECT_EQ(scene->blocks.back().records.items().data(), scene->blocks.front().records.items().data());
    const auto& first = scene->blocks[0].records[0].commands;
    ASSERT_EQ(first.size(), script_length + 1);
    EXPECT_EQ(scene->blocks[0].records[records - 1].commands.items().data(), first.items().data());
}

// The plain reading: blocks in table order, each record's script decoded on its own as it is met.
std::expected<Scene, std::string> decode_one_pass(std::span<const std::uint8_t> entry) {
    // There is no bounds check here: the code below tests the range before it reads.
    const auto u16_at = [&](std::size_t at) {
        return static_cast<std::uint16_t>(entry[at] | entry[at + 1] << 8);
    };
    std::vector<std::uint16_t> table;
    for (std::size_t j = 0;; j += 2) {
        if (j + 1 >= entry.size()) return std::unexpected("scene: block table has no FFFF terminator");
        if (u16_at(j) == 0xFFFF) break;
        table.push_back(u16_at(j));
    }
    Scene scene;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const std::uint32_t b = table[k];
        if (b >= entry.size())
            return std::unexpected(fmt::format("scene: block offset {:#x} lies outside the scene", b));
        std::vector<SceneRecord> records;
        for (std::size_t p = b;; p += 10) {
            // Room for 10 bytes is checked before the marker or a field is read, so a block that
            // reaches the end of the entry is an error and not a read past it.
            if (p + 10 > entry.size())
                return std::unexpected(fmt::format("scene: block {} has no end-of-records marker", k));
            if (std::all_of(entry.begin() + p, entry.begin() + p + 10,
                            [](std::uint8_t v) { return v == 0xFF; }))
                break;
            SceneRecord r;
            r.flag0 = entry[p] >= 0x80;
            r.kind = entry[p] & 0x7F;
            r.kind_name = record_kind_name(r.kind);
            r.flag1 = entry[p + 1] >= 0x80;
            r.group = entry[p + 1] & 0x7F;
            r.value_a = u16_at(p + 2) | std::uint32_t{u16_at(p + 4)} << 16;
            r.value_b = u16_at(p + 6);
            r.offset = static_cast<std::uint32_t>(p);
            r.script_offset = b + u16_at(p + 8);
            // The first failure met in this walk, by block, then record, then command, ends it.
            // decode_scene has to name the same failure however it orders its own work.
            auto commands = decode_commands(entry, r.script_offset);
            if (!commands) return std::unexpected(commands.error().text());
            r.commands = CommandList(std::move(*commands));
            records.push_back(std::move(r));
        }
        scene.blocks.push_back({SharedList<SceneRecord>(std::move(records)), b});
    }
    return scene;
}

// Scripts are decoded once per chain of commands and failures are replayed in file order: the result
// is the plain reading's, on built scenes with scripts that start inside other scripts, and on every
// one-byte damage of them.
TEST(DecodeScene, DecodesAsThePlainReadingWould) {
    std::vector<Bytes> entries = {assemble_scene(two_stage_battle_scene(4))};
    // Records whose scripts start in the middle of another's, before and after it in the file.
    Bytes nested = assemble_scene(std::vector<BlockSpec>{
        {{{0, 0, {op("nop"), op("set_flag", {1, 0}), op("add_item", {0x31}), op("nop")}},
          {0, 1, {op("nop")}}}}});
    const std::size_t script = 4 + 30;  // the first record's script
    // The item operand 0x31 is also the nop opcode, so a script that starts on the operand still
    // decodes, out of step with the one around it.
    for (const std::size_t into : {1, 3, 4, 5, 6}) {
        Bytes e = nested;
        // Changes the low byte of the second record's script offset, which counts from the block
        // at 4.
        e[4 + 10 + 8] = static_cast<std::uint8_t>(script + into - 4);
        entries.push_back(e);
        // With the two offsets swapped, the script that starts inside the other one is met first.
        std::swap(e[4 + 8], e[4 + 10 + 8]);
        entries.push_back(e);
    }
    // The count is taken before the loop because the list grows inside it; damaged copies are not
    // damaged again.
    for (std::size_t base = 0, count = entries.size(); base < count; ++base) {
        for (std::size_t at = 0; at < entries[base].size(); ++at) {
            // One mask changes the lowest bit, the other turns over all eight.
            for (std::uint8_t mask : {0x01, 0xFF}) {
                Bytes damaged = entries[base];
                damaged[at] ^= mask;
                entries.push_back(std::move(damaged));
            }
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const auto plain = decode_one_pass(entries[i]);
        const auto scene = decode_scene(entries[i]);
        // Both decoders must agree on whether the scene is accepted, then on its contents or on
        // the error text.
        ASSERT_EQ(scene.has_value(), plain.has_value()) << (plain ? scene.error().text() : plain.error());
        if (plain) {
            EXPECT_EQ(*scene, *plain);
        } else {
            EXPECT_EQ(scene.error().text(), plain.error());
        }
    }
}

// A script that starts at each command of another shares it; blocks or scripts laid out of step with
// one another would decode the same bytes again and again, and are refused past a limit.
TEST(DecodeScene, RefusesScenesThatOverlapOutOfStep) {
    // A record per byte of a run of nops, each starting one command later.
    constexpr std::size_t run = 2000;
    // Lays out one block at 4 with the given number of records, then the marker and the script
    // bytes. Record i starts i * step bytes into the script.
    auto staggered = [&](const Bytes& script_bytes, std::size_t records, std::size_t step) {
        Bytes out = {0x04, 0x00, 0xFF, 0xFF};
        const std::size_t script = 4 + 10 * records + 10;
        for (std::size_t i = 0; i < records; ++i) {
            const std::size_t rel = script - 4 + i * step;
            out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(rel),
                                   static_cast<std::uint8_t>(rel >> 8)});
        }
        out.insert(out.end(), 10, 0xFF);
        out.insert(out.end(), script_bytes.begin(), script_bytes.end());
        return out;
    };
    Bytes nops(run, 0x31);
    nops.push_back(0xFF);
    const auto shared = decode_scene(staggered(nops, run, 1));
    ASSERT_TRUE(shared) << shared.error().text();
    const auto& records = shared->blocks[0].records;
    ASSERT_EQ(records.size(), run);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, run - 1}) {
        SCOPED_TRACE(i);
        // Record i leaves out the first i commands, so it has 2001 - i of them. Its list lies i
        // places into that of record 0, which shows a shared tail and no copy.
        EXPECT_EQ(records[i].commands.size(), run + 1 - i);
        EXPECT_EQ(records[i].commands.items().data(), records[0].commands.items().data() + i);
    }

    // add_item 0x31 read from even bytes, nop then add_item from odd ones: every odd start runs into
    // the even script after one command.
    Bytes pairs;
    for (std::size_t i = 0; i < run; ++i)
        pairs.insert(pairs.end(), {0x1B, 0x31});
    pairs.push_back(0xFF);
    // A step of 2 puts each record's start on an add_item, so all the scripts here are tails of
    // the first.
    const Bytes misaligned = staggered(pairs, run / 2, 2);
    Bytes odd = misaligned;
    for (std::size_t i = 1; i < run / 2; ++i)
        odd[4 + 10 * i + 8] = static_cast<std::uint8_t>(odd[4 + 10 * i + 8] - 1);  // 2i - 1 into the run
    // Stored apart, about 1000 scripts of roughly 1000 to 2000 commands come to some 1.5 million.
    // The limit that stops this is worked out from the size of the input.
    const auto refused = decode_scene(odd);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              fmt::format("scene: blocks and scripts overlap into more than {} records and "
                          "commands",
                          scene_decode_limit(odd.size())));
    // An input of the same size decodes when its scripts are in step, so the refusal comes from
    // the overlap and not from the length.
    EXPECT_TRUE(decode_scene(misaligned));

    // Blocks a record apart into one long run of records.
    Bytes blocks;
    const std::size_t table = 2 * 1000 + 2;
    for (std::size_t k = 0; k < 1000; ++k) {
        // Block k starts at record k and runs to the one marker at the end, so read separately the
        // blocks hold 1000, 999, 998 records and so on, 500500 in all.
        const std::size_t b = table + 10 * k;
        blocks.insert(blocks.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8)});
    }
    blocks.insert(blocks.end(), {0xFF, 0xFF});
    const std::size_t end_at = table + 10 * 1000 + 10;
    for (std::size_t k = 0; k < 1000; ++k) {
        // Measured from block k, the offset stored in record k leads to the final FF, a script
        // that is just an end. The largest value, for k = 0, is 10010 and fits in 16 bits.
        const std::size_t rel = end_at - (table + 10 * k);
        blocks.insert(blocks.end(), {0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(rel),
                                     static_cast<std::uint8_t>(rel >> 8)});
    }
    blocks.insert(blocks.end(), 10, 0xFF);
    blocks.push_back(0xFF);
    const auto overlapping = decode_scene(blocks);
    ASSERT_FALSE(overlapping);
    EXPECT_TRUE(overlapping.error().text().starts_with("scene: blocks and scripts overlap"))
        << overlapping.error().text();
}

TEST(AnswerBranchStartsBattle, LooksOnlyAtTheSkippedCommands) {
    struct Case {
        const char* what;
        std::vector<ScenarioCommand> commands;
        bool starts;
    };
    // Built from an operand list by hand so that the skip count is absent; such a question starts
    // no battle.
    auto answer_without_skip = special("if_answer", Operands{{"answer", 1, OperandKind::Number}});
    // The second operand of if_answer is the number of commands looked at: 0 looks at none, and
    // 200 stops at the end of the list. begin_battle, a battle setup and op_3d all count as a
    // start. A later if_answer is tried when an earlier one finds nothing, and what comes before
    // the question has no effect.
    const Case cases[] = {
        {"no if_answer", {op("begin_battle")}, false},
        {"battle inside the skip", {op("if_answer", {0, 2}), op("nop"), op("begin_battle")}, true},
        {"battle past the skip", {op("if_answer", {0, 1}), op("nop"), op("begin_battle")}, false},
        {"setup counts", {op("if_answer", {1, 1}), battle_setup(1, {})}, true},
        {"op_3d counts", {op("if_answer", {1, 1}), op("op_3d", {4})}, true},
        {"skip past the end", {op("if_answer", {0, 200}), op("nop"), op("op_3d", {1})}, true},
        {"skip 0", {op("if_answer", {0, 0}), op("begin_battle")}, false},
        {"no skip operand", {answer_without_skip, op("begin_battle")}, false},
        {"second if_answer",
         {op("if_answer", {0, 0}), op("nop"), op("if_answer", {0, 1}), op("begin_battle")},
         true},
        {"battle before", {op("begin_battle"), op("if_answer", {0, 3})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answer_branch_starts_battle(c.commands), c.starts);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
