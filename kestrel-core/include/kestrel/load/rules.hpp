#pragma once

// Questions the engine, the campaign and the screens ask of a loaded pack's classes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::load {

// The promotion line of every class: the line runs back through the first class by id that promotes
// into the current one, and stops where it would meet a class already on it.
ById<ClassLine> build_class_lines(const ById<pack::ClassDef>& classes);

// The line of `class_id` read back from built lines: class ids, earliest first, ending with the class
// itself; empty for an id the lines lack. The views point into `lines`.
std::vector<std::string_view> class_line(const ById<ClassLine>& lines, std::string_view class_id);

// The classes that lead to `class_id` by promotion, earliest first, ending with the class itself; empty
// for an unknown id.
std::vector<const pack::ClassDef*> class_promotion_chain(const LoadedPack& pack, std::string_view class_id);

// The strategies a unit of `class_id` knows at `level`, in the order its line learns them, each once.
std::vector<std::string> strategies_known_at_level(const LoadedPack& pack, std::string_view class_id,
                                                   std::uint32_t level);

}  // namespace kestrel::load
