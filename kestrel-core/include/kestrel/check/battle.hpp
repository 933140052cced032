#pragma once

// The battle checker and the checks it shares with the whole-pack checker.

#include <optional>
#include <string_view>

#include "kestrel/check/context.hpp"
#include "kestrel/pack/maps.hpp"
#include "kestrel/pack/officer.hpp"

namespace kestrel::check {

// Each legend key must be one character and each value a terrain of the pack.
void check_legend(PackCheck& check, std::string_view subject, const pack::Legend& legend);

// Each filled slot must name an item of the slot's kind; with a family, the item should be meant for it.
void check_equipment(PackCheck& check, std::string_view subject, const pack::Equipment& equipment,
                     std::optional<std::string_view> family);

}  // namespace kestrel::check
