/*
 * Gathers flag numbers from the commands of a scene, and officer names from lines of text. The
 * flag scans differ in reach: one takes the flags set in given records, one those tested or set
 * anywhere in a scene, and one those set in battle blocks only.
 */
#include "kestrel/import/scenario/script_scans.hpp"

#include <algorithm>

#include "kestrel/import/scenario/walker.hpp"

namespace kestrel::import::scenario {
namespace {

void add_set_flag(const ScenarioCommand& c, FlagSet& set) {
    if (c.name != "set_flag") return;
    // Only the first operand called "flag" names the flag; set_flag has others, such as "clear".
    if (const Operand* flag = c.operand("flag")) set.insert(static_cast<std::uint8_t>(flag->value & 0xFF));
}

// Either sign is enough, since the map load and the start of the battle can stand in different
// blocks.
bool is_battle_block(const SceneBlock& block) {
    const auto records = block.records.items();
    const bool begins_battle = std::ranges::any_of(records, [](const SceneRecord& r) {
        return std::ranges::any_of(r.commands,
                                   [](const ScenarioCommand& c) { return c.name == "begin_battle"; });
    });
    return begins_battle || block_loads_battle_map(records);
}

}  // namespace

// Adds to the set without clearing it, so that one set can collect over several blocks.
void scan_set_flags(std::span<const SceneRecord> records, FlagSet& set) {
    for (const SceneRecord& r : records)
        for (const ScenarioCommand& c : r.commands)
            add_set_flag(c, set);
}

FlagSet scan_used_flags(const Scene& scene) {
    FlagSet used;
    for (const SceneBlock& block : scene.blocks)
        for (const SceneRecord& r : block.records)
            for (const ScenarioCommand& c : r.commands) {
                if (const auto* test = std::get_if<IfFlags>(&c.payload)) {
                    // Both lists of a test count as used, whichever way the flag is tested.
                    used.insert(test->first.begin(), test->first.end());
                    used.insert(test->second.begin(), test->second.end());
                } else {
                    add_set_flag(c, used);
                }
            }
    return used;
}

FlagSet scan_battle_block_flags(const Scene& scene) {
    FlagSet unknown;
    for (const SceneBlock& block : scene.blocks)
        if (is_battle_block(block)) scan_set_flags(block.records.items(), unknown);
    return unknown;
}

// The officer is the rest of the line after the prefix: "a\n@join X\r\n" gives "X\r". The prefix
// must open the line.
std::vector<std::string> join_line_officers(std::span<const std::string_view> texts) {
    constexpr std::string_view prefix = "@join ";
    std::vector<std::string> officers;
    for (std::string_view text : texts) {
        // Only line feeds split: a carriage return stays on its line, as the texts were written.
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\n', start);
            const std::string_view line =
                text.substr(start, end == std::string_view::npos ? end : end - start);
            if (line.starts_with(prefix)) officers.emplace_back(line.substr(prefix.size()));
            // Tested after the line is handled, so a last line without a line feed still counts.
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    return officers;
}

}  // namespace kestrel::import::scenario
