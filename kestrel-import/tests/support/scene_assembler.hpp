#pragma once

// Test-side scene writer: scripts are written by catalogue name and encoded by the catalogue's operand
// widths; blocks, records and the special payloads are laid out the way the scene decoder reads them.
// Message files and whole scenario parts (an ACTS archive beside its PLOT file) are built here too.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"

namespace kestrel::import::testing {

using SceneBytes = std::vector<std::uint8_t>;

// An operand-list command with its operand values in stream order; names and kinds come from the
// catalogue. An unknown name or a wrong number of values throws.
[[nodiscard]] scenario::ScenarioCommand op(std::string_view name,
                                           std::initializer_list<std::uint16_t> values = {});
// A command with a special payload (battle_setup, battle_roster, if_flags, enable_list,
// set_shop_items); the payload's alternative must fit the name.
[[nodiscard]] scenario::ScenarioCommand special(std::string_view name, scenario::CommandPayload payload);
// if_flags guarding the next `skip` commands.
[[nodiscard]] scenario::ScenarioCommand if_flags(std::uint8_t skip, std::vector<std::uint8_t> set,
                                                 std::vector<std::uint8_t> clear = {});
// set_ai with its mode's operands (unused, target, or p1 and p2).
[[nodiscard]] scenario::ScenarioCommand set_ai(std::uint16_t person, std::uint8_t mode,
                                               std::initializer_list<std::uint16_t> rest);

// A player-side slot and an enemy or ally roster slot with the fields each format stores.
[[nodiscard]] scenario::RosterSlot setup_slot(std::uint16_t person, std::optional<std::uint8_t> flag = {},
                                              std::uint8_t x = 0, std::uint8_t y = 0);
[[nodiscard]] scenario::RosterSlot roster_slot(std::uint16_t person, std::optional<std::uint8_t> flag = {},
                                               std::uint8_t x = 0, std::uint8_t y = 0);
[[nodiscard]] scenario::ScenarioCommand battle_setup(std::optional<std::uint16_t> victory,
                                                     std::vector<scenario::RosterSlot> slots,
                                                     std::uint8_t turn_limit = 30);
[[nodiscard]] scenario::ScenarioCommand battle_roster(bool ally, std::vector<scenario::RosterSlot> slots);

// The bytes of one command and of a whole script. The script gets an end command unless its last
// command is one.
[[nodiscard]] SceneBytes assemble_command(const scenario::ScenarioCommand& command);
[[nodiscard]] SceneBytes assemble_script(std::span<const scenario::ScenarioCommand> commands);

struct RecordSpec {
    std::uint8_t kind = 0;
    std::uint8_t group = 0;
    std::vector<scenario::ScenarioCommand> script;
    bool flag0 = false;
    bool flag1 = false;
    std::uint32_t value_a = 0;
    std::uint16_t value_b = 0;
};

struct BlockSpec {
    std::vector<RecordSpec> records;
};

// Block table, then per block its records, the end-of-records marker and the records' scripts.
[[nodiscard]] SceneBytes assemble_scene(std::span<const BlockSpec> blocks);

// A message section built text by text; each add gives the text's offset in the section.
class SectionWriter {
  public:
    std::uint16_t message(std::string_view text);
    std::uint16_t dialogue(std::span<const std::pair<std::uint16_t, std::string>> lines);
    [[nodiscard]] const SceneBytes& bytes() const { return bytes_; }

  private:
    SceneBytes bytes_;
};

// The section table followed by the sections.
[[nodiscard]] SceneBytes write_message_file(std::span<const SceneBytes> sections);

// One scenario part: the scene entries of its ACTS archive (stored or coded by turns) and the sections
// of its PLOT file.
struct ScenarioPartFiles {
    SceneBytes acts;
    SceneBytes plot;
};
[[nodiscard]] ScenarioPartFiles write_scenario_part(std::span<const SceneBytes> scenes,
                                                    std::span<const SceneBytes> sections);

// Commands as the assembler wrote them, with the offsets the decoder gives left at 0, for comparing a
// decoded script with the script it was assembled from.
[[nodiscard]] std::vector<scenario::ScenarioCommand> without_offsets(
    std::span<const scenario::ScenarioCommand> commands);

}  // namespace kestrel::import::testing
