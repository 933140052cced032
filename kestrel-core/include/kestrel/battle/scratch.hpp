#pragma once

// The working memory of one battle's rules and computer play: the boards kept from one query to the
// next, the tables of the move searches, the computer's travel costs and distance maps, its offsets and
// memo tables, and the foes' reach it keeps from plan to plan. None of it changes a result, only how soon
// it comes: a function given a fresh `Scratch` answers as one given the battle's. `Session` holds one for
// the life of its battle; the functions that use one take it as their last parameter, and their overloads
// without it work on a fresh one.

#include <cstdint>
#include <memory>

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle {

namespace detail {

// Each user's tables; their types belong to the files that use them.
struct KeptBoards;       // the boards of the move and strategy checks and of the computer's plans
struct PathTables;       // the least-cost search of the movement rules
struct AiContextTables;  // the computer's offsets of ranges, and the memo tables of past plans
struct AiMoveTables;     // its travel costs and distance maps
struct AiScoreTables;    // what one scoring works out for the strategies
struct AiThreatTables;   // the foes' reach kept from plan to plan, and the tables of their searches

// Deletes a part where its type is known.
struct PartDeleter {
    void operator()(KeptBoards* p) const;
    void operator()(PathTables* p) const;
    void operator()(AiContextTables* p) const;
    void operator()(AiMoveTables* p) const;
    void operator()(AiScoreTables* p) const;
    void operator()(AiThreatTables* p) const;
};

template <class T>
using Part = std::unique_ptr<T, PartDeleter>;

// Every part, made by its user at first need.
struct ScratchParts {
    Part<KeptBoards> boards;
    Part<PathTables> path;
    Part<AiContextTables> context;
    Part<AiMoveTables> move;
    Part<AiScoreTables> score;
    Part<AiThreatTables> threat;
};

}  // namespace detail

class Scratch {
  public:
    Scratch() = default;
    // A copy starts empty: working memory belongs to one owner.
    Scratch(const Scratch&) {}
    Scratch& operator=(const Scratch& other);
    Scratch(Scratch&&) noexcept = default;
    Scratch& operator=(Scratch&&) noexcept = default;
    ~Scratch() = default;

    // Drops everything kept.
    void clear();
    // Drops everything kept unless it was filled from this pack value (`LoadedPack::number`): what is
    // kept points into the pack it was filled from. Every function that takes a scratch calls it first.
    void use(const load::LoadedPack& pack);

    // For the engine's own files.
    detail::ScratchParts& parts() { return parts_; }

  private:
    detail::ScratchParts parts_;
    std::uint64_t pack_ = 0;  // the number of the pack the parts were filled from; 0 for none
};

}  // namespace kestrel::battle
