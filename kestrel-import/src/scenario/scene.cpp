/*
 * Turns the bytes of one scene entry into blocks of records, each record holding the commands of
 * its script. decode_scene reads the table of block offsets, then the records of each distinct
 * block, and passes the script starts it gathers to ScriptDecoder, which walks them with
 * decode_command and read_payload. Records and commands draw on one budget taken from the entry's
 * length, so overlapping data cannot grow the result without bound. Failures in the data come back
 * as SceneError values. decode_commands walks a single script by the same steps without a budget.
 */
#include "kestrel/import/scenario/scene.hpp"

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "overload.hpp"

namespace kestrel::import::scenario {
namespace {

constexpr std::size_t kRecordSize = 10;
constexpr std::size_t kRosterSlots = 30;
// With 30 slots each, a battle setup takes 11 + 30 * 9 = 281 bytes after its opcode, and a battle
// roster takes 1 + 30 * 13 = 391.
constexpr std::size_t kSetupHeader = 11;
constexpr std::size_t kSetupSlot = 9;
constexpr std::size_t kRosterSlot = 13;
constexpr std::uint16_t kEmptySlot = 0xFFFF;

// The low byte comes first in the entry: the bytes 34 12 give 0x1234.
std::uint16_t u16(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | high << 8);
}

// Reads operand bytes; a read past the entry sets the fail bit and gives 0, checked once per command.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    // A failed read leaves the position where it is, and the fail bit is never cleared.
    std::uint8_t byte() {
        if (at_ >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    std::uint16_t word() {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // function arguments are evaluated; two byte() calls in one argument list could swap the
        // halves.
        const std::uint8_t low = byte();
        return u16(low, byte());
    }
    template <std::size_t N>
    std::array<std::uint8_t, N> fixed() {
        std::array<std::uint8_t, N> out{};
        // Compares against the bytes left instead of adding to the position, so nothing can
        // overflow or wrap. With 10 bytes and the position at 8, two are left and a request for 9
        // fails, giving all zeros and no movement.
        if (N > bytes_.size() - std::min(at_, bytes_.size())) {
            failed_ = true;
            return out;
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), N, out.begin());
        at_ += N;
        return out;
    }
    ByteList bytes(std::size_t count) {
        ByteList out;
        // The count comes from the data, so it is checked before any memory is taken for it.
        if (count > bytes_.size() - std::min(at_, bytes_.size())) {
            failed_ = true;
            return out;
        }
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return out;
    }
    [[nodiscard]] std::size_t at() const { return at_; }
    [[nodiscard]] bool failed() const { return failed_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    bool failed_ = false;
};

// The 30 slots of a roster, each `N` bytes: person (0xFFFF for an empty slot), x, y, then the bytes
// that `rest` reads into the slot.
template <std::size_t N, class Rest>
std::vector<RosterSlot> read_slots(Reader& in, Rest rest) {
    // After a short read, fixed() gives zeros, which look like a slot with person 0 and not like
    // an empty one. Such slots do not get out, since decode_command drops the whole command once
    // the fail bit is set.
    std::vector<RosterSlot> slots;
    for (std::size_t i = 0; i < kRosterSlots; ++i) {
        const auto bytes = in.fixed<N>();
        const std::uint16_t person = u16(bytes[0], bytes[1]);
        // Empty slots are left out, so an index into the result is not the slot's number in the
        // entry.
        if (person == kEmptySlot) continue;
        RosterSlot slot;
        slot.person = person;
        slot.byte2 = bytes[2];
        slot.byte3 = bytes[3];
        rest(bytes, slot);
        slots.push_back(std::move(slot));
    }
    return slots;
}

BattleSetup read_battle_setup(Reader& in) {
    const auto h = in.fixed<kSetupHeader>();
    BattleSetup setup;
    // Bytes 4 and 8 say whether an officer follows. When they are zero the field stays as
    // constructed, whatever the two officer bytes hold.
    if (h[4] != 0) setup.victory_officer = u16(h[5], h[6]);
    if (h[8] != 0) setup.defeat_officer = u16(h[9], h[10]);
    setup.header_bytes = {h[0], h[1], h[2], h[3], h[7]};
    setup.slots = read_slots<kSetupSlot>(in, [](const auto& s, RosterSlot& slot) {
        slot.extra = {s[4], s[7], s[8]};
        // Byte 5 says whether byte 6 counts, so a flag of 0 differs from no flag at all. In the
        // battle roster the same pair sits at bytes 4 and 5.
        if (s[5] != 0) slot.flag = s[6];
    });
    return setup;
}

BattleRoster read_battle_roster(Reader& in) {
    BattleRoster roster;
    roster.ally = in.byte() != 0;
    roster.slots = read_slots<kRosterSlot>(in, [](const auto& t, RosterSlot& slot) {
        if (t[4] != 0) slot.flag = t[5];
        slot.extra = {t[6], t[7]};
        slot.opt_d = t[8];
        slot.word = u16(t[9], t[10]);
        slot.opt_b = t[11];
        slot.opt_c = t[12];
    });
    return roster;
}

IfFlags read_if_flags(Reader& in) {
    IfFlags guard;
    guard.mode = in.byte();
    guard.first = in.bytes(in.byte());
    // If the first list ran past the end, the position still stands on its flag bytes, and reading
    // on would take one of them for the second count.
    if (!in.failed()) guard.second = in.bytes(in.byte());
    return guard;
}

// The mode decides which operands follow: one word for modes 0 to 2, a person for 3 and 5, two
// single bytes for 4 and 6. This gives at most four operands, which is as many as Operands can
// hold.
std::optional<SceneError> read_set_ai(Reader& in, std::size_t pos, Operands& out) {
    out.push_back({"person", in.word(), OperandKind::Person});
    const std::uint8_t mode = in.byte();
    out.push_back({"mode", std::uint16_t{mode}, OperandKind::Number});
    // A short read is left to decode_command, which turns the fail bit into an error.
    if (in.failed()) return std::nullopt;
    if (mode <= 2) {
        out.push_back({"unused", in.word(), OperandKind::Number});
    } else if (mode == 3 || mode == 5) {
        out.push_back({"target", in.word(), OperandKind::Person});
    } else if (mode == 4 || mode == 6) {
        out.push_back({"p1", std::uint16_t{in.byte()}, OperandKind::Number});
        out.push_back({"p2", std::uint16_t{in.byte()}, OperandKind::Number});
    } else {
        return SceneError{SceneError::UndefinedAiMode{pos, mode}};
    }
    return std::nullopt;
}

// Reads the operands into `payload` in place: commands are many and their payloads large.
std::optional<SceneError> read_payload(const OpcodeDescriptor& d, Reader& in, std::size_t pos,
                                       CommandPayload& payload) {
    // A case that returns no error may still have run past the end. The caller has to look at the
    // reader's fail bit before it uses the payload.
    switch (d.format) {
        case CommandFormat::OperandList: {
            auto& out = payload.emplace<Operands>();
            for (const OperandSpec& spec : d.operands)
                out.push_back({spec.name, spec.wide ? in.word() : std::uint16_t{in.byte()}, spec.kind});
            return std::nullopt;
        }
        case CommandFormat::BattleSetup:
            payload = read_battle_setup(in);
            return std::nullopt;
        case CommandFormat::BattleRoster:
            payload = read_battle_roster(in);
            return std::nullopt;
        case CommandFormat::IfFlags:
            payload = read_if_flags(in);
            return std::nullopt;
        case CommandFormat::EnableList: {
            const std::uint8_t count = in.byte();
            auto& list = payload.emplace<EnableList>();
            // The top bit is the reset mark and the low seven bits are the count: 0x83 means
            // reset, with 3 entries to follow.
            list.reset = (count & 0x80) != 0;
            list.entries = in.bytes(count & 0x7F);
            return std::nullopt;
        }
        case CommandFormat::ShopItems:
            payload = ShopItems{in.bytes(in.byte())};
            return std::nullopt;
        case CommandFormat::SetAi:
            // The operands are emplaced first and filled through the reference, so after an
            // undefined mode the payload is half filled; decode_command then removes the command.
            return read_set_ai(in, pos, payload.emplace<Operands>());
        case CommandFormat::End:
            payload.emplace<Operands>();
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void Operands::push_back(const Operand& operand) {
    // The items sit in a fixed array. A descriptor with too many operands ends in this exception
    // and not in a SceneError.
    if (count_ == capacity) throw std::length_error("a command has at most four operands");
    items_[count_++] = operand;
}

// Gives the first operand of that name, or null when there is none or the payload is not an
// operand list. The pointer leads into this command's payload, so it must not outlive the command
// or a change to it.
const Operand* ScenarioCommand::operand(std::string_view operand_name) const {
    const auto* list = std::get_if<Operands>(&payload);
    if (!list) return nullptr;
    for (const Operand& o : *list)
        if (o.name == operand_name) return &o;
    return nullptr;
}

std::string_view record_kind_name(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 13> kNames = {
        "run",          "condition",  "location",    "talk", "unit_contact", "campaign_location",
        "unit_at_cell", "battle_won", "battle_lost", "turn", "unknown",      "unit_in_area",
        "unit_defeated"};
    // Kind 12 is the last with an entry; 13 and above read as "unknown", the same text as kind 10.
    return kind < kNames.size() ? kNames[kind] : "unknown";
}

std::string SceneError::text() const {
    // std::visit needs a lambda for each alternative of the error, so a new kind of error does not
    // compile until it has its text here.
    return std::visit(
        Overload{
            [](const NoTableEnd&) { return std::string("scene: block table has no FFFF terminator"); },
            [](const OffsetOutside& e) {
                return fmt::format("scene: {} offset {:#x} lies outside the scene", e.code ? "code" : "block",
                                   e.offset);
            },
            [](const NoEndMarker& e) {
                return fmt::format("scene: block {} has no end-of-records marker", e.block);
            },
            [](const UnknownOpcode& e) {
                return fmt::format("scene: unknown opcode {:#04x} at {:#x}", e.opcode, e.offset);
            },
            [](const PastTheEnd& e) {
                return fmt::format("scene: opcode {:#04x} at {:#x} runs past the end of the scene", e.opcode,
                                   e.offset);
            },
            [](const UndefinedAiMode& e) {
                return fmt::format("scene: AI instruction at {:#x} has undefined mode {}", e.offset, e.mode);
            },
            [](const TooMuchOverlap& e) {
                return fmt::format("scene: blocks and scripts overlap into more than {} records and commands",
                                   e.limit);
            },
        },
        kind);
}

namespace {

// Appends the command at `pos` to `out` and sets `next` to where the one after it starts.
std::optional<SceneError> decode_command(std::span<const std::uint8_t> entry, std::size_t pos,
                                         std::vector<ScenarioCommand>& out, std::size_t& next) {
    using E = SceneError;
    // The position must lie inside the entry. Both loops that call this check it before each call.
    const std::uint8_t opcode = entry[pos];
    const OpcodeDescriptor* d = opcode_descriptor(opcode);
    if (!d) return E{E::UnknownOpcode{opcode, pos}};
    Reader in(entry, pos + 1);
    // The command is built in place at the end of the list and taken off again on failure, so a
    // failed call leaves the list as it was.
    ScenarioCommand& command = out.emplace_back();
    auto error = read_payload(*d, in, pos, command.payload);
    // A short read takes precedence over any error from the payload, because operands read past
    // the end are zeros and mean nothing.
    if (in.failed()) error = E{E::PastTheEnd{opcode, pos}};
    if (error) {
        out.pop_back();
        return error;
    }
    command.name = d->name;
    command.offset = static_cast<std::uint32_t>(pos);
    command.opcode = opcode;
    // Operand lengths vary with the data, so only the reader knows where the next command starts.
    // This is at least one byte further on, which is why the loops over commands end.
    next = in.at();
    return std::nullopt;
}

bool is_end(const ScenarioCommand& c) {
    return c.opcode == 0xFF;
}

// The scripts of a scene, decoded once per chain of commands. Script starts are taken in ascending
// order: a start that a lower script's commands pass through is a suffix of that script and shares
// it. Only starts out of step with every script before them are decoded afresh.
class ScriptDecoder {
  public:
    ScriptDecoder(std::span<const std::uint8_t> entry, std::vector<std::uint32_t> starts,
                  std::uint64_t& budget)
        : entry_(entry), starts_(std::move(starts)), results_(starts_.size()), budget_(budget) {}

    // Decodes every start; fails only when the budget runs out.
    std::expected<void, SceneError> run() {
        // A slot that is already filled was reached by the chain of a lower start. A script that
        // fails keeps its error in its own slot and the loop goes on, so that decode_scene can
        // choose which failure to report.
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            if (!std::holds_alternative<std::monostate>(results_[i])) continue;
            if (auto done = chain(i); !done) return done;
        }
        return {};
    }

    [[nodiscard]] std::expected<CommandList, SceneError> script(std::uint32_t start) const {
        // The start must be one of those given to the constructor, and run() must have succeeded.
        // The search does not check for an exact match: another value would pick the next higher
        // start, or an index past the end.
        const auto at = static_cast<std::size_t>(std::ranges::lower_bound(starts_, start) - starts_.begin());
        if (const auto* error = std::get_if<SceneError>(&results_[at])) return std::unexpected(*error);
        return std::get<CommandList>(results_[at]);
    }

  private:
    using Result = std::variant<std::monostate, CommandList, SceneError>;

    // Walks from one start and notes each other start it lands on. With starts 10, 13 and 14 and
    // commands at 10, 12 and 14, it notes 10 at command 0 and 14 at command 2. Start 13 falls
    // inside a command, so it stays undecided and gets a chain of its own.
    std::expected<void, SceneError> chain(std::size_t first) {
        using E = SceneError;
        const std::size_t length = entry_.size();
        std::vector<ScenarioCommand> commands;
        std::vector<std::pair<std::size_t, std::size_t>> landed;  // start index, command index
        // Each script noted so far runs through the failing command, so all of them get the same
        // error. The value returned is a success, because a bad script must not stop run().
        auto fail = [&](const SceneError& error) {
            for (const auto& [start, _] : landed)
                results_[start] = error;
            return std::expected<void, SceneError>();
        };
        std::size_t pos = starts_[first];
        if (pos >= length) return fail_start(first, E{E::OffsetOutside{true, pos}});
        std::size_t next_start = first;
        for (;;) {
            // Positions only grow within a chain, so the index moves forward only and the starts
            // are passed over once.
            while (next_start < starts_.size() && starts_[next_start] < pos)
                ++next_start;
            if (next_start < starts_.size() && starts_[next_start] == pos) {
                const Result& known = results_[next_start];
                if (const auto* error = std::get_if<SceneError>(&known)) return fail(*error);
                if (const auto* rest = std::get_if<CommandList>(&known)) {
                    // This script runs into one decoded before: the rest is the same.
                    if (!spend(rest->size())) return std::unexpected(limit_error());
                    // The tail is copied into this chain's list, which is why its full length was
                    // charged to the budget first.
                    commands.insert(commands.end(), rest->begin(), rest->end());
                    break;
                }
                landed.emplace_back(next_start, commands.size());
            }
            // When the budget runs out, the scripts noted so far are left undecided. The error has
            // to end the whole decode, since script() cannot answer for them.
            if (!spend(1)) return std::unexpected(limit_error());
            std::size_t next = 0;
            if (auto error = decode_command(entry_, pos, commands, next)) return fail(*error);
            if (is_end(commands.back())) break;
            pos = next;
            // The entry is used up without an end command. The error names 0xFF, the opcode that
            // would have to stand here.
            if (pos >= length) return fail(E{E::PastTheEnd{0xFF, pos}});
        }
        const CommandList list(std::move(commands));
        // Each noted start gets the list from its own first command on; in the example above,
        // start 14 gets the list without its first two commands.
        for (const auto& [start, index] : landed)
            results_[start] = list.suffix(index);
        return {};
    }

    std::expected<void, SceneError> fail_start(std::size_t start, const SceneError& error) {
        results_[start] = error;
        return {};
    }

    bool spend(std::uint64_t count) {
        // Checked before the subtraction, as the unsigned budget would wrap to a huge value.
        if (count > budget_) return false;
        budget_ -= count;
        return true;
    }

    [[nodiscard]] SceneError limit_error() const {
        return SceneError{SceneError::TooMuchOverlap{scene_decode_limit(entry_.size())}};
    }

    std::span<const std::uint8_t> entry_;
    std::vector<std::uint32_t> starts_;  // ascending, distinct
    // Slot i belongs to starts_[i] and is empty until decoded. It must stay declared after
    // starts_, because members are initialised in that order and the constructor takes its size
    // from starts_.
    std::vector<Result> results_;
    std::uint64_t& budget_;
};

SceneRecord read_record(std::span<const std::uint8_t> r, std::size_t p, std::uint32_t block) {
    SceneRecord record;
    // The first two bytes each carry a mark in the top bit and a number in the low seven: 0x85
    // gives flag0 set and kind 5.
    record.flag0 = (r[0] & 0x80) != 0;
    record.kind = r[0] & 0x7F;
    record.kind_name = record_kind_name(record.kind);
    record.flag1 = (r[1] & 0x80) != 0;
    record.group = r[1] & 0x7F;
    // The highest byte is made unsigned before its shift, since a value of 0x80 or more would not
    // fit a signed int after moving up 24 bits.
    record.value_a =
        static_cast<std::uint32_t>(r[2] | r[3] << 8 | r[4] << 16) | static_cast<std::uint32_t>(r[5]) << 24;
    record.value_b = u16(r[6], r[7]);
    record.offset = static_cast<std::uint32_t>(p);
    // Script offsets count from the start of the block, not of the entry: block 0x40 with the
    // bytes 20 01 gives 0x160. The sum can exceed 16 bits or the entry; the script decoder checks
    // it.
    record.script_offset = block + u16(r[8], r[9]);
    return record;
}

}  // namespace

// The result includes the end command. No budget is needed, since each command takes at least one
// byte and none is visited twice. On an error, the commands read up to then are discarded.
std::expected<std::vector<ScenarioCommand>, SceneError> decode_commands(std::span<const std::uint8_t> entry,
                                                                        std::size_t start) {
    using E = SceneError;
    if (start >= entry.size()) return std::unexpected(E{E::OffsetOutside{true, start}});
    std::vector<ScenarioCommand> commands;
    std::size_t pos = start;
    for (;;) {
        std::size_t next = 0;
        if (auto error = decode_command(entry, pos, commands, next)) return std::unexpected(*error);
        if (is_end(commands.back())) return commands;
        pos = next;
        if (pos >= entry.size()) return std::unexpected(E{E::PastTheEnd{0xFF, pos}});
    }
}

std::expected<Scene, SceneError> decode_scene(std::span<const std::uint8_t> entry) {
    using E = SceneError;
    const std::size_t length = entry.size();
    std::vector<std::uint16_t> table;
    for (std::size_t j = 0;; j += 2) {
        // Both bytes of a table entry must be there, so an empty entry fails here too.
        if (j + 1 >= length) return std::unexpected(E{E::NoTableEnd{}});
        const std::uint16_t offset = u16(entry[j], entry[j + 1]);
        if (offset == 0xFFFF) break;
        table.push_back(offset);
    }

    // First the records of each distinct block, up to the first block that fails; then every script
    // once; then the first failure in file order, a script's or a block's, as a decode in one pass
    // would meet it.
    std::uint64_t budget = scene_decode_limit(length);
    std::optional<SceneError> block_error;
    std::map<std::uint32_t, std::size_t> block_index;  // offset to index into `blocks`
    std::vector<std::vector<SceneRecord>> blocks;      // the records of each distinct block
    std::vector<std::size_t> order;                    // per table entry, its distinct block
    std::vector<std::uint32_t> starts;
    for (std::size_t k = 0; k < table.size() && !block_error; ++k) {
        const std::uint32_t b = table[k];
        if (b >= length) {
            block_error = E{E::OffsetOutside{false, b}};
            break;
        }
        // A repeated offset reuses the block read before and costs no budget.
        if (auto known = block_index.find(b); known != block_index.end()) {
            order.push_back(known->second);
            continue;
        }
        std::vector<SceneRecord> records;
        for (std::size_t p = b;; p += kRecordSize) {
            if (p + kRecordSize > length) {
                block_error = E{E::NoEndMarker{k}};
                break;
            }
            const auto r = entry.subspan(p, kRecordSize);
            // The marker is tested before the budget, so it costs nothing and can still be read
            // when the budget is at zero.
            if (std::ranges::all_of(r, [](std::uint8_t v) { return v == 0xFF; })) break;
            if (budget == 0) return std::unexpected(E{E::TooMuchOverlap{scene_decode_limit(length)}});
            --budget;
            records.push_back(read_record(r, p, b));
            starts.push_back(records.back().script_offset);
        }
        // A block without its end marker is stored as well, because a failing script in one of its
        // records comes before the missing marker in file order.
        block_index.emplace(b, blocks.size());
        order.push_back(blocks.size());
        blocks.push_back(std::move(records));
    }

    // ScriptDecoder depends on ascending, distinct starts, both for its walk and for its lookup.
    std::ranges::sort(starts);
    const auto [last, end] = std::ranges::unique(starts);
    starts.erase(last, end);
    ScriptDecoder scripts(entry, std::move(starts), budget);
    if (auto run = scripts.run(); !run) return std::unexpected(run.error());

    std::vector<SharedList<SceneRecord>> decoded;
    decoded.reserve(blocks.size());
    for (auto& records : blocks) {
        // Blocks stand in the order of their first table entry and records in file order, so the
        // first script error met here is the earliest one.
        for (SceneRecord& r : records) {
            auto script = scripts.script(r.script_offset);
            if (!script) return std::unexpected(script.error());
            r.commands = std::move(*script);
        }
        decoded.emplace_back(std::move(records));
    }
    // Reported only now, when the scripts of all records before the bad block are known to be
    // good.
    if (block_error) return std::unexpected(*block_error);

    Scene scene;
    scene.blocks.reserve(order.size());
    // The order list maps table entries to distinct blocks: offsets 10, 40, 10 give 0, 1, 0, so
    // the first and third entries take the same records.
    for (std::size_t k = 0; k < order.size(); ++k)
        scene.blocks.push_back({decoded[order[k]], table[k]});
    return scene;
}

bool answer_branch_starts_battle(std::span<const ScenarioCommand> commands) {
    const std::size_t n = commands.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (commands[i].name != "if_answer") continue;
        const Operand* skip = commands[i].operand("skip");
        // The branch is the next `skip` commands: at index 2 with a skip of 3, indexes 3 to 5 are
        // searched. The end is held to the last command, and a missing skip gives an empty branch.
        // The loop runs only when there are commands, so n - 1 cannot wrap.
        const std::size_t last = std::min<std::size_t>(i + (skip ? skip->value : 0), n - 1);
        for (std::size_t j = i + 1; j <= last; ++j) {
            const std::string_view name = commands[j].name;
            if (name == "battle_setup" || name == "begin_battle" || name == "op_3d") return true;
        }
    }
    return false;
}

}  // namespace kestrel::import::scenario
