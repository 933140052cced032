/*
 * Describes the scenario script's commands: for each known opcode byte a format, a list of named
 * operands, a command name and a summary. The operand lists are constants with static storage that
 * the rows of one table refer to, and a second table of pointers, built at compile time, leads
 * from an opcode to its row. Callers look up a single opcode with opcode_descriptor or walk the
 * whole table with opcode_catalogue. A separate lookup turns a tune number, as play_music carries
 * it, into a song key. Nothing here changes at run time.
 */
#include "kestrel/import/scenario/catalogue.hpp"

#include <algorithm>
#include <array>

#include "kestrel/import/music/song_table.hpp"

namespace kestrel::import::scenario {
namespace {

using K = OperandKind;
using F = CommandFormat;

// Differs from narrow only in the last member, which is true here. The choice is made for each
// operand and not for each kind: Number operands occur in both forms, as in kWithdraw and kValue.
constexpr OperandSpec wide(std::string_view name, OperandKind kind) {
    return {name, kind, true};
}
constexpr OperandSpec narrow(std::string_view name, OperandKind kind) {
    return {name, kind, false};
}

// Has the same operand name as kMessage but the kind Dialogue, so code that goes by the kind can
// tell spoken dialogue from plain text. Only the dialogue command uses it.
constexpr std::array kText = {wide("text", K::Dialogue)};
// Shared by move_person and place_person, so a change here alters both commands. With four
// operands it is as long as a list may be.
constexpr std::array kPersonAt = {wide("person", K::Person), narrow("x", K::Number), narrow("y", K::Number),
                                  narrow("dir", K::Number)};
constexpr std::array kEntry = {narrow("entry", K::Number)};
constexpr std::array kPicture = {narrow("picture", K::Number), narrow("variant", K::Number)};
// Shared by narration, caption, title and set_objective. The name "text" matters beyond this
// table, because skeleton_objective asks for the operand of set_objective by that name.
constexpr std::array kMessage = {wide("text", K::Text)};
constexpr std::array kMap = {wide("map", K::Map)};
// The text is the second operand here, so an operand called "text" has to be found by its name and
// not by its position.
constexpr std::array kLoadText = {wide("unused", K::Number), wide("text", K::Text)};
constexpr std::array kKey = {wide("key", K::Text)};
constexpr std::array kBlock = {narrow("block", K::Block)};
constexpr std::array kDuel = {wide("first", K::Person), wide("second", K::Person)};
constexpr std::array kNextMap = {wide("next_map", K::Map)};
constexpr std::array kSetFlag = {narrow("flag", K::Flag), narrow("clear", K::Number)};
constexpr std::array kIfAnswer = {narrow("answer", K::Number), narrow("skip", K::Number)};
constexpr std::array kWithdraw = {wide("person", K::Person), wide("arg", K::Number)};
// Shared by input_control and op_3d, which have nothing in common but the layout.
constexpr std::array kValue = {narrow("value", K::Number)};
// Shared by remove_person, join_battle and op_3c.
constexpr std::array kPerson = {wide("person", K::Person)};
constexpr std::array kItem = {narrow("item", K::Item)};
constexpr std::array kPreviousMap = {wide("map", K::Map), narrow("x", K::Number), narrow("y", K::Number)};
constexpr std::array kAllegiance = {wide("person", K::Person), narrow("army", K::Number)};
constexpr std::array kOptions = {wide("options", K::Text)};
constexpr std::array kMapChip = {narrow("x", K::Number), narrow("y", K::Number), narrow("chip", K::Number)};
constexpr std::array kEffect = {narrow("x", K::Number), narrow("y", K::Number), narrow("effect", K::Number)};
constexpr std::array kCountry = {wide("person", K::Person), narrow("country", K::Number)};
constexpr std::array kEnding = {narrow("ending", K::Number)};
constexpr std::array kData = {narrow("kind", K::Number), wide("value", K::Number)};
constexpr std::array kHalve = {narrow("a", K::Number), narrow("b", K::Number)};
constexpr std::array kPlayerPosition = {wide("target", K::Number), narrow("x", K::Number),
                                        narrow("y", K::Number), narrow("dir", K::Number)};
constexpr std::array kGraphic = {wide("person", K::Person), narrow("graphic", K::Number)};
constexpr std::array kDuelAction = {wide("person", K::Person), narrow("action", K::Number)};
constexpr std::array kOfficerBit = {wide("person", K::Person), narrow("on", K::Number)};
constexpr std::array kSong = {narrow("song", K::Song)};
constexpr std::array kLevels = {wide("person", K::Person), narrow("levels", K::Number)};
constexpr std::array kClass = {wide("person", K::Person), narrow("class", K::Class)};
constexpr std::array kPosition = {narrow("x", K::Number), narrow("y", K::Number)};

// The rows cover 0x00 to 0x3D without 0x19, which is 61 opcodes, plus the end opcode 0xFF. The
// written size has to follow the rows: too many rows do not compile, and too few would leave
// default rows at the end that make_index files as well. In a row whose format is not OperandList
// the operand list is empty, so an empty list alone does not mean that the command has no data.
constexpr std::array<OpcodeDescriptor, 62> kCatalogue = {{
    {F::End, {}, "end", "end of the script", 0xFF},
    {F::OperandList, kText, "dialogue",
     "shows a dialogue; before an if_answer its first line is the question", 0x00},
    {F::OperandList, kPersonAt, "move_person", "walks a person on the town map", 0x01},
    {F::OperandList, kEntry, "add_menu", "adds a menu entry", 0x02},
    {F::BattleSetup, {}, "battle_setup", "battle header and the player-side roster of 30 slots", 0x03},
    {F::OperandList, {}, "weather", "no effect in the game", 0x04},
    {F::OperandList, {}, "show_screen", "brings up the prepared map and waits", 0x05},
    {F::OperandList, {}, "op_06", "a screen call with other arguments; unused", 0x06},
    {F::OperandList, kPicture, "show_picture", "shows an event picture under the narrations that follow",
     0x07},
    {F::OperandList, kMessage, "narration", "shows a narration text", 0x08},
    {F::OperandList, kMap, "load_map", "switches to a map and waits until it is loaded", 0x09},
    {F::OperandList, kPersonAt, "place_person", "puts a person on the town map", 0x0A},
    {F::OperandList, kMessage, "caption", "shows a caption box", 0x0B},
    {F::OperandList, kLoadText, "op_0c", "loads a text without showing it; unused", 0x0C},
    {F::OperandList, kMessage, "title", "shows a title", 0x0D},
    {F::OperandList, kKey, "chapter_title", "shows a built-in chapter title chosen by a key character", 0x0E},
    {F::OperandList, kBlock, "goto_block", "continues with another block of the scene", 0x0F},
    {F::OperandList, kDuel, "duel", "one-on-one duel of two persons", 0x10},
    {F::OperandList, kNextMap, "battle_end", "ends a battle definition and names the map after it", 0x11},
    {F::OperandList, {}, "end_event", "ends the event", 0x12},
    {F::OperandList, {}, "leave_parallel", "leaves parallel control and suspends", 0x13},
    {F::OperandList, kSetFlag, "set_flag", "sets or clears a scenario flag", 0x14},
    {F::OperandList, kIfAnswer, "if_answer", "skips the next commands when the reply matches", 0x15},
    {F::OperandList, kWithdraw, "withdraw_unit", "removes a unit from the battle", 0x16},
    {F::OperandList, kValue, "input_control", "switches the user's input control", 0x17},
    {F::OperandList, kPerson, "remove_person", "removes a person from the town map", 0x18},
    {F::OperandList, kPerson, "join_battle", "a unit joins the battle", 0x1A},
    {F::OperandList, kItem, "add_item", "adds an item to the inventory", 0x1B},
    {F::SetAi, {}, "set_ai", "sets an officer's battle AI mode", 0x1C},
    {F::OperandList, kPreviousMap, "set_previous_map", "remembers the map and position to return to", 0x1D},
    {F::OperandList, {}, "clear_persons", "clears the town map's person list", 0x1E},
    {F::OperandList, {}, "place_townsfolk", "places the town's ordinary people", 0x1F},
    {F::EnableList, {}, "enable_list", "marks entries of a 32-byte table as available", 0x20},
    {F::IfFlags, {}, "if_flags", "a flag condition over the next commands", 0x21},
    {F::BattleRoster, {}, "battle_roster", "enemy or allied roster of 30 slots", 0x22},
    {F::OperandList, {}, "op_23", "a battle routine call", 0x23},
    {F::OperandList, kAllegiance, "set_allegiance", "changes an officer's army", 0x24},
    {F::OperandList, kOptions, "choice", "a menu whose option i continues with the record after it plus i",
     0x25},
    {F::OperandList, kMapChip, "set_map_chip", "changes a map cell", 0x26},
    {F::OperandList, kEffect, "screen_effect", "an effect graphic on a map cell", 0x27},
    {F::OperandList, kCountry, "set_country", "changes an officer's country number", 0x28},
    {F::OperandList, {}, "game_over", "game over", 0x29},
    {F::OperandList, kEnding, "ending", "plays an ending", 0x2A},
    {F::OperandList, kData, "data", "data operation: kind 2 adds gold, kind 4 is a battle routine", 0x2B},
    {F::OperandList, {}, "redraw", "redraws the screen", 0x2C},
    {F::OperandList, kHalve, "halve", "halves the morale or the troops of one side", 0x2D},
    {F::OperandList, kPlayerPosition, "reset_player_position", "resets the player's position", 0x2E},
    {F::OperandList, kGraphic, "set_graphic", "changes an officer's graphic", 0x2F},
    {F::OperandList, kMessage, "set_objective", "stores the battle objective text", 0x30},
    {F::OperandList, {}, "nop", "no effect", 0x31},
    {F::ShopItems, {}, "set_shop_items", "stores the shop's stock", 0x32},
    {F::OperandList, {}, "duel_end", "closes a duel sequence", 0x33},
    {F::OperandList, {}, "duel_begin", "opens a duel sequence", 0x34},
    {F::OperandList, kDuelAction, "duel_action", "one duel move of a fighter", 0x35},
    {F::OperandList, {}, "begin_battle", "starts the battle", 0x36},
    {F::OperandList, kOfficerBit, "set_officer_bit", "sets or clears bit 6 of an officer's army byte", 0x37},
    {F::OperandList, kSong, "play_music", "plays a tune of TUNES.Q9", 0x38},
    {F::OperandList, kLevels, "add_levels", "raises an officer's level, capped at 99", 0x39},
    {F::OperandList, kClass, "set_class", "changes an officer's class", 0x3A},
    {F::OperandList, kPosition, "op_3b", "a campaign-map routine with a position", 0x3B},
    {F::OperandList, kPerson, "op_3c", "a campaign-map routine for an officer", 0x3C},
    {F::OperandList, kValue, "op_3d", "a campaign-map routine", 0x3D},
}};

// Decoded operands are held in place, four at most.
static_assert(std::ranges::all_of(kCatalogue,
                                  [](const OpcodeDescriptor& d) { return d.operands.size() <= 4; }));

// Slot (opcode + 1) mod 256 of the opcodes that have an entry: the end opcode wraps to slot 0.
constexpr std::size_t kSlots = 63;

// Files each row's address under its opcode plus one. Slots that no row claims keep the null
// pointer they start with, as slot 26 does for the absent opcode 0x19. If two rows had the same
// opcode, the later one would win without any message.
constexpr std::array<const OpcodeDescriptor*, kSlots> make_index() {
    std::array<const OpcodeDescriptor*, kSlots> index{};
    for (const OpcodeDescriptor& d : kCatalogue)
        index[static_cast<std::uint8_t>(d.opcode + 1)] = &d;
    return index;
}

// Being constexpr, this runs make_index in the compiler, where a write past the array is an error.
// A new opcode above 0x3D therefore does not build until kSlots is raised: 0x3E would need slot
// 63, and the last one is 62. The pointers stay valid for the whole run because kCatalogue has
// static storage.
constexpr std::array<const OpcodeDescriptor*, kSlots> kIndex = make_index();

}  // namespace

// Returns null for an opcode without a row, which is 0x19 and the range 0x3E to 0xFE, so callers
// have to test the result before using it.
const OpcodeDescriptor* opcode_descriptor(std::uint8_t opcode) {
    // The addition is done in int, so the cast back to a byte is what makes the end opcode work:
    // 0xFF plus 1 is 256 and becomes slot 0. Without it the end opcode would fail the range test
    // and look unknown.
    const std::size_t slot = static_cast<std::uint8_t>(opcode + 1);
    return slot < kSlots ? kIndex[slot] : nullptr;
}

// The rows come in table order with the end command first, so a position is not an opcode: 0x00
// stands at position 1 and 0x18 at 25, while from 0x1A on the two agree because 0x19 is absent.
// Use opcode_descriptor to find a row by its opcode.
std::span<const OpcodeDescriptor> opcode_catalogue() {
    return kCatalogue;
}

// Compares the file as well as the number, because an index counts only together with its file.
// The first match in the song table wins, and a tune without an entry gives nullopt.
std::optional<std::string_view> song_key_for_tune(std::uint32_t tune) {
    for (const music::Song& song : music::kSongs)
        if (song.file == "TUNES.Q9" && song.index == tune) return song.key;
    return std::nullopt;
}

}  // namespace kestrel::import::scenario
