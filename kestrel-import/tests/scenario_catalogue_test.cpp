/*
 * Checks the scenario command catalogue and the tune table with fixed tables of cases, without any
 * game data. The first two tests look entries up by opcode and check the catalogue as a whole; the
 * third decodes bytes written by hand and assembles the result back into the same bytes. The last
 * maps tune numbers to song keys. Each case runs under a trace, so a failure names its row.
 */
#include "kestrel/import/scenario/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

TEST(OpcodeCatalogue, LooksUpByOpcode) {
    // When `name` is null the row expects no entry, and `format` is not looked at.
    struct Case {
        std::uint8_t opcode;
        const char* name;  // nullptr: no entry
        CommandFormat format;
    };
    // 0x19 is a gap between two used opcodes, so the rows on both sides show that the lookup does
    // not shift around it. 0x3E is one past the last ordinary opcode, and 0xFE sits just below the
    // separate end marker 0xFF.
    const Case cases[] = {
        {0xFF, "end", CommandFormat::End},
        {0x00, "dialogue", CommandFormat::OperandList},
        {0x03, "battle_setup", CommandFormat::BattleSetup},
        {0x18, "remove_person", CommandFormat::OperandList},
        {0x19, nullptr, {}},
        {0x1A, "join_battle", CommandFormat::OperandList},
        {0x1C, "set_ai", CommandFormat::SetAi},
        {0x20, "enable_list", CommandFormat::EnableList},
        {0x21, "if_flags", CommandFormat::IfFlags},
        {0x22, "battle_roster", CommandFormat::BattleRoster},
        {0x32, "set_shop_items", CommandFormat::ShopItems},
        {0x3D, "op_3d", CommandFormat::OperandList},
        {0x3E, nullptr, {}},
        {0x80, nullptr, {}},
        {0xFE, nullptr, {}},
    };
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a `std::uint8_t` would be printed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.opcode));
        const OpcodeDescriptor* d = opcode_descriptor(c.opcode);
        if (!c.name) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        // This must stop the test on failure, as the next checks read through the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, c.name);
        EXPECT_EQ(d->format, c.format);
        EXPECT_EQ(d->opcode, c.opcode);
    }
}

TEST(OpcodeCatalogue, NamesAreUniqueAndEveryEntryIsFoundByItsOpcode) {
    std::set<std::string_view> names;
    for (const OpcodeDescriptor& d : opcode_catalogue()) {
        SCOPED_TRACE(std::string(d.name));
        EXPECT_TRUE(names.insert(d.name).second);
        // Compares addresses, not contents: the lookup must return the catalogue's own element. It
        // also catches two rows with one opcode, since the lookup can return only one of them.
        EXPECT_EQ(opcode_descriptor(d.opcode), &d);
        EXPECT_FALSE(d.description.empty());
        // Formats other than `OperandList` have their own layout, so a list of operands on such a
        // row would contradict it.
        if (d.format != CommandFormat::OperandList) {
            EXPECT_TRUE(d.operands.empty());
        }
    }
    // The counter is an int and both sides are booleans, so a gap anywhere but 0x19 fails, and so
    // does an entry at 0x19.
    for (int opcode = 0; opcode <= 0x3D; ++opcode)
        EXPECT_EQ(opcode_descriptor(static_cast<std::uint8_t>(opcode)) == nullptr, opcode == 0x19) << opcode;
}

// Hand-written scripts: the operand widths, order and kinds of a few rows, checked against both the
// decoder and the test side's assembler so that neither can carry a wrong row unseen.
TEST(OpcodeCatalogue, OperandLayoutsMatchHandWrittenBytes) {
    using K = OperandKind;
    struct Case {
        Bytes bytes;  // one command
        const char* name;
        Operands operands;
    };
    // Two-byte operands are stored low byte first: 0x2C, 0x01 reads as 0x012C, which is 300, and
    // 0x10, 0x27 as 10000. Rows with unequal bytes would fail if the order were swapped.
    const Case cases[] = {
        {{0x00, 0x34, 0x12}, "dialogue", {{"text", 0x1234, K::Dialogue}}},
        {{0x01, 0x2C, 0x01, 5, 6, 2},
         "move_person",
         {{"person", 300, K::Person}, {"x", 5, K::Number}, {"y", 6, K::Number}, {"dir", 2, K::Number}}},
        {{0x09, 0x07, 0x30}, "load_map", {{"map", 0x3007, K::Map}}},
        {{0x0C, 0x01, 0x02, 0x03, 0x04}, "op_0c", {{"unused", 0x0201, K::Number}, {"text", 0x0403, K::Text}}},
        {{0x0F, 4}, "goto_block", {{"block", 4, K::Block}}},
        {{0x11, 0x0B, 0x31}, "battle_end", {{"next_map", 0x310B, K::Map}}},
        {{0x14, 200, 1}, "set_flag", {{"flag", 200, K::Flag}, {"clear", 1, K::Number}}},
        {{0x15, 0, 3}, "if_answer", {{"answer", 0, K::Number}, {"skip", 3, K::Number}}},
        {{0x16, 0x10, 0x00, 0xFF, 0xFF},
         "withdraw_unit",
         {{"person", 16, K::Person}, {"arg", 0xFFFF, K::Number}}},
        {{0x1B, 9}, "add_item", {{"item", 9, K::Item}}},
        {{0x1D, 0x01, 0x10, 7, 8},
         "set_previous_map",
         {{"map", 0x1001, K::Map}, {"x", 7, K::Number}, {"y", 8, K::Number}}},
        {{0x2B, 2, 0x10, 0x27}, "data", {{"kind", 2, K::Number}, {"value", 10000, K::Number}}},
        {{0x2E, 0x02, 0x01, 3, 4, 1},
         "reset_player_position",
         {{"target", 0x0102, K::Number}, {"x", 3, K::Number}, {"y", 4, K::Number}, {"dir", 1, K::Number}}},
        {{0x38, 18}, "play_music", {{"song", 18, K::Song}}},
        {{0x3A, 0x05, 0x00, 12}, "set_class", {{"person", 5, K::Person}, {"class", 12, K::Class}}},
        {{0x3B, 10, 11}, "op_3b", {{"x", 10, K::Number}, {"y", 11, K::Number}}},
        {{0x36}, "begin_battle", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes script = c.bytes;
        // The end command closes the script, which is why two commands are expected from one row
        // of bytes.
        script.push_back(0xFF);
        const auto decoded = decode_commands(script, 0);
        ASSERT_TRUE(decoded) << decoded.error().text();
        ASSERT_EQ(decoded->size(), 2u);
        const ScenarioCommand& command = decoded->front();
        EXPECT_EQ(command.name, c.name);
        EXPECT_EQ(command.opcode, c.bytes[0]);
        EXPECT_EQ(std::get<Operands>(command.payload), c.operands);
        // The end command must start right after the tested one, so its offset proves how many
        // bytes were consumed: 3 for `dialogue`, 1 for `begin_battle`.
        EXPECT_EQ(decoded->back().offset, c.bytes.size());

        // The way back: a row that the decoder and the assembler read differently shows up here or
        // above.
        EXPECT_EQ(testing::assemble_command(command), c.bytes);
    }
}

TEST(SongKeyForTune, NamesTheEightMappedTunes) {
    struct Case {
        std::uint32_t tune;
        const char* key;  // nullptr: none
    };
    // 256 + 12 has 12 as its low byte, so a lookup that cut the tune to one byte would wrongly
    // answer "camp".
    const Case cases[] = {{0, nullptr},   {1, nullptr},  {2, "sad"},         {3, nullptr}, {4, "defeat"},
                          {5, "peace"},   {9, "enemy"},  {11, "tension"},    {12, "camp"}, {16, "boss"},
                          {18, "battle"}, {19, nullptr}, {256 + 12, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tune);
        const auto key = song_key_for_tune(c.tune);
        if (c.key) {
            // Stops before the key is read when there is none.
            ASSERT_TRUE(key);
            EXPECT_EQ(*key, c.key);
        } else {
            EXPECT_FALSE(key);
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
