#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/import/scenario/catalogue.hpp"

// A scene entry of a scenario part, decoded into its blocks, trigger records and command scripts.

namespace kestrel::import::scenario {

// An immutable list that copies share. Scenes point many records at one script, or into the middle of
// one, and many block-table entries at one block; sharing keeps a crafted scene from costing copies of
// each.
template <class T>
class SharedList {
  public:
    SharedList() = default;
    SharedList(std::vector<T> items) : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}

    [[nodiscard]] std::span<const T> items() const {
        return items_ ? std::span<const T>(*items_).subspan(first_) : std::span<const T>();
    }
    // The items from `from` on, sharing this list's storage.
    [[nodiscard]] SharedList suffix(std::size_t from) const {
        SharedList out = *this;
        out.first_ += std::min(from, size());
        return out;
    }
    [[nodiscard]] std::size_t size() const { return items().size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const T& operator[](std::size_t i) const { return items()[i]; }
    [[nodiscard]] auto begin() const { return items().begin(); }
    [[nodiscard]] auto end() const { return items().end(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || std::ranges::equal(a.items(), b.items());
    }

  private:
    std::shared_ptr<const std::vector<T>> items_;
    std::size_t first_ = 0;
};

using ByteList = std::vector<std::uint8_t>;

struct Operand {
    std::string_view name;  // the catalogue's
    std::uint16_t value = 0;
    OperandKind kind = OperandKind::Number;

    friend bool operator==(const Operand&, const Operand&) = default;
};

// One occupied roster slot. Which slot bytes fill which field depends on the roster's format.
struct RosterSlot {
    ByteList extra;
    std::optional<std::uint16_t> word;
    std::optional<std::uint8_t> flag;  // the scenario flag the slot depends on
    std::optional<std::uint8_t> opt_b;
    std::optional<std::uint8_t> opt_c;
    std::optional<std::uint8_t> opt_d;
    std::uint16_t person = 0;
    std::uint8_t byte2 = 0;
    std::uint8_t byte3 = 0;

    friend bool operator==(const RosterSlot&, const RosterSlot&) = default;
};

// The named operands of one command, held in place: no command has more than four, and a scene has
// thousands of commands.
class Operands {
  public:
    static constexpr std::size_t capacity = 4;

    Operands() = default;
    Operands(std::initializer_list<Operand> operands) {
        for (const Operand& o : operands)
            push_back(o);
    }

    // Throws std::length_error past the capacity: the catalogue's layouts never get there.
    void push_back(const Operand& operand);
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] const Operand& operator[](std::size_t i) const { return items_[i]; }
    [[nodiscard]] const Operand* begin() const { return items_.data(); }
    [[nodiscard]] const Operand* end() const { return items_.data() + count_; }

    friend bool operator==(const Operands& a, const Operands& b) { return std::ranges::equal(a, b); }

  private:
    std::array<Operand, capacity> items_{};
    std::uint8_t count_ = 0;
};

struct BattleSetup {
    std::optional<std::uint16_t> victory_officer;
    std::optional<std::uint16_t> defeat_officer;
    std::array<std::uint8_t, 5> header_bytes{};  // header bytes 0, 1, 2, 3 and 7
    std::vector<RosterSlot> slots;

    friend bool operator==(const BattleSetup&, const BattleSetup&) = default;
};

struct BattleRoster {
    bool ally = false;
    std::vector<RosterSlot> slots;

    friend bool operator==(const BattleRoster&, const BattleRoster&) = default;
};

struct IfFlags {
    std::uint8_t mode = 0;  // how many commands after it the condition governs
    ByteList first;         // flags that must be set
    ByteList second;        // flags that must be clear

    friend bool operator==(const IfFlags&, const IfFlags&) = default;
};

struct EnableList {
    bool reset = false;
    ByteList entries;

    friend bool operator==(const EnableList&, const EnableList&) = default;
};

struct ShopItems {
    ByteList items;

    friend bool operator==(const ShopItems&, const ShopItems&) = default;
};

using CommandPayload = std::variant<Operands, BattleSetup, BattleRoster, IfFlags, EnableList, ShopItems>;

struct ScenarioCommand {
    CommandPayload payload;
    std::string_view name;     // the catalogue's
    std::uint32_t offset = 0;  // of the opcode byte in the entry
    std::uint8_t opcode = 0;

    // The first operand of that name; commands with a structured payload have none.
    [[nodiscard]] const Operand* operand(std::string_view operand_name) const;

    friend bool operator==(const ScenarioCommand&, const ScenarioCommand&) = default;
};

using CommandList = SharedList<ScenarioCommand>;

struct SceneRecord {
    CommandList commands;
    std::string_view kind_name;
    std::uint32_t value_a = 0;
    std::uint16_t value_b = 0;
    std::uint8_t kind = 0;
    std::uint8_t group = 0;
    bool flag0 = false;
    bool flag1 = false;
    std::uint32_t offset = 0;         // of the record in the entry
    std::uint32_t script_offset = 0;  // where its script starts in the entry

    friend bool operator==(const SceneRecord&, const SceneRecord&) = default;
};

struct SceneBlock {
    SharedList<SceneRecord> records;
    std::uint32_t offset = 0;

    friend bool operator==(const SceneBlock&, const SceneBlock&) = default;
};

struct Scene {
    std::vector<SceneBlock> blocks;  // index = block number

    friend bool operator==(const Scene&, const Scene&) = default;
};

// The name of a record kind; 13 and above are "unknown".
[[nodiscard]] std::string_view record_kind_name(std::uint8_t kind);

// Why a scene entry did not decode.
struct SceneError {
    struct NoTableEnd {};
    struct OffsetOutside {
        bool code;  // a script start rather than a block offset
        std::uint64_t offset;
    };
    struct NoEndMarker {
        std::uint64_t block;
    };
    struct UnknownOpcode {
        std::uint8_t opcode;
        std::uint64_t offset;
    };
    struct PastTheEnd {
        std::uint8_t opcode;
        std::uint64_t offset;
    };
    struct UndefinedAiMode {
        std::uint64_t offset;
        std::uint8_t mode;
    };
    // Blocks or scripts that overlap out of step would decode the same bytes over and over.
    struct TooMuchOverlap {
        std::uint64_t limit;
    };
    std::variant<NoTableEnd, OffsetOutside, NoEndMarker, UnknownOpcode, PastTheEnd, UndefinedAiMode,
                 TooMuchOverlap>
        kind;

    [[nodiscard]] std::string text() const;
};

// Most records and commands a scene entry of `length` bytes may decode into. Records and scripts that
// start at one offset, or at a command of a script already decoded, are decoded once; a scene laid out
// without overlaps needs at most one record or command per byte.
[[nodiscard]] constexpr std::uint64_t scene_decode_limit(std::uint64_t length) {
    return 4 * length + 256;
}

[[nodiscard]] std::expected<Scene, SceneError> decode_scene(std::span<const std::uint8_t> entry);

// The commands of one script from `start`, up to and including its end command.
[[nodiscard]] std::expected<std::vector<ScenarioCommand>, SceneError> decode_commands(
    std::span<const std::uint8_t> entry, std::size_t start);

// Whether an if_answer of the list skips over a battle_setup, begin_battle or op_3d.
[[nodiscard]] bool answer_branch_starts_battle(std::span<const ScenarioCommand> commands);

}  // namespace kestrel::import::scenario
