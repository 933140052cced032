#pragma once

// A pack chain merged and indexed into the one value the game plays from. Built complete by `load_pack`
// and never changed afterwards; everything that plays or checks the pack shares it read-only.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/load/chain.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/game_rules.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/manifest.hpp"
#include "kestrel/pack/maps.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/script/compile.hpp"

namespace kestrel::load {

template <class T>
using ById = std::map<std::string, T, std::less<>>;

// Where a class stands on its promotion line, worked out once at load. The line is read back through
// `before` (`class_promotion_chain`): keeping every class's whole line would take the square of a long
// line's length.
struct ClassLine {
    std::string before;        // the class before this one on its line; empty at the line's start
    std::uint64_t length = 1;  // classes on the line, from its earliest class to this one

    bool operator==(const ClassLine&) const = default;
};

// Tells one pack value from every other the process has made, for working memory filled from a pack
// (`battle::Scratch`): a pack gets a number no pack had before whenever it is made, copied, moved or
// assigned, so a pack loaded where another stood has another number. It says nothing of the content:
// packs compare equal whatever their numbers.
class LoadNumber {
  public:
    LoadNumber() : value_(next()) {}
    LoadNumber(const LoadNumber&) : value_(next()) {}
    LoadNumber(LoadNumber&&) noexcept : value_(next()) {}
    LoadNumber& operator=(const LoadNumber&) {
        value_ = next();
        return *this;
    }
    LoadNumber& operator=(LoadNumber&&) noexcept {
        value_ = next();
        return *this;
    }

    // Never 0.
    std::uint64_t value() const { return value_; }

    bool operator==(const LoadNumber&) const { return true; }

  private:
    static std::uint64_t next() noexcept;

    std::uint64_t value_;
};

struct LoadedPack {
    pack::PackManifest manifest;  // the top pack's, with the chain's merged presentation
    std::vector<PackChainEntry> chain;
    PackFiles files;
    pack::GameRules rules;
    std::vector<pack::TerrainDef> terrain;  // file order; map rows are read against it
    pack::CampaignDef campaign;
    ById<pack::ClassDef> classes;
    ById<pack::StrategyDef> strategies;
    ById<pack::ItemDef> items;
    ById<pack::OfficerDef> officers;
    ById<pack::MapEntry> maps;
    // A battle whose map `use`s a maps-file entry holds that entry's rows, legend, theme and image.
    ById<pack::BattleDef> battles;
    ById<script::CompiledScene> scenes;
    // Scene ids whose winning definition comes from a pack below the top pack.
    std::set<std::string, std::less<>> inherited_scenes;
    // Filled from `classes` by `build_class_lines`; `load_pack` does it.
    ById<ClassLine> class_lines;
    // A pack changed after it was made must be given a new one (`number = {}`) before it is played again
    // with working memory it was played with before.
    LoadNumber number;

    // The officer with this id, else the first by id whose name it is.
    const pack::OfficerDef* find_officer(std::string_view key) const;
    // By id only.
    const pack::ItemDef* find_item(std::string_view id) const;

    bool operator==(const LoadedPack&) const = default;
};

}  // namespace kestrel::load
