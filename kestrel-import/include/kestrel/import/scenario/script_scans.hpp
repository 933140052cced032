#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"

// Whole-scene walks that collect the scenario flags the scripts set and test, and the officers that the
// converted story texts bring into the army. Flags are bytes: a command's 16-bit flag value keeps its
// low 8 bits.

namespace kestrel::import::scenario {

using FlagSet = std::set<std::uint8_t>;

// Adds the flag of every set_flag command of the records, records and commands in order.
void scan_set_flags(std::span<const SceneRecord> records, FlagSet& set);

// Every flag a set_flag command sets, and every flag of both lists of every flag test.
[[nodiscard]] FlagSet scan_used_flags(const Scene& scene);

// The flags set inside battle blocks: whether they hold after that battle is never known.
[[nodiscard]] FlagSet scan_battle_block_flags(const Scene& scene);

// The officer ids of the "@join " lines of every text, texts and lines in order.
[[nodiscard]] std::vector<std::string> join_line_officers(std::span<const std::string_view> texts);

}  // namespace kestrel::import::scenario
