#pragma once

#include <cstdint>
#include <string>

// Flag tests and flag updates as drama scripts use them. These stand in for the
// shared flag-condition records until the variant records provide them; keep
// the names, the variant order and the field order in step with those.

namespace kestrel::script {

// Operator of a flag test; the flag's value is the left operand.
enum class Comparison : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

// One flag test: `flag cmp value`.
struct FlagCond {
    std::string flag;
    Comparison cmp = Comparison::Ne;
    std::int64_t value = 0;

    friend bool operator==(const FlagCond&, const FlagCond&) = default;
};

// How `@set` changes a flag: "=", "+=", "-=".
enum class SetOp : std::uint8_t { Assign, Add, Sub };

}  // namespace kestrel::script
