/*
 * Keeps working storage tied to one pack, emptying it when `use` is given another.
 */
#include "kestrel/battle/scratch.hpp"

#include "battle/scratch_parts.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace detail {

void PartDeleter::operator()(KeptBoards* p) const {
    delete p;
}

}  // namespace detail

// Assigning from another scratch copies nothing and only empties this one.
Scratch& Scratch::operator=(const Scratch& other) {
    if (this != &other) clear();
    return *this;
}

void Scratch::clear() {
    parts_ = {};
    pack_ = 0;
}

void Scratch::use(const load::LoadedPack& pack) {
    if (pack_ == pack.number.value()) return;
    clear();
    pack_ = pack.number.value();
}

}  // namespace kestrel::battle
