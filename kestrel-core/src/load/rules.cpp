#include "kestrel/load/rules.hpp"

#include <algorithm>
#include <atomic>
#include <set>

namespace kestrel::load {

namespace {

// Class id to the first class, by id, that promotes into it.
ById<std::string> predecessors(const ById<pack::ClassDef>& classes) {
    ById<std::string> out;
    for (const auto& [id, c] : classes)
        if (c.promote) out.try_emplace(c.promote->to, id);
    return out;
}

// The line's class ids, earliest first: back through the predecessors from `id` until a class would come
// a second time.
std::vector<std::string_view> line_ids(const LoadedPack& pack, std::string_view id) {
    if (pack.class_lines.contains(id)) return class_line(pack.class_lines, id);
    std::vector<std::string_view> ids;
    if (auto c = pack.classes.find(id); c != pack.classes.end()) {
        // A pack whose lines were never built.
        const auto before = predecessors(pack.classes);
        std::set<std::string_view> on_line{c->first};
        ids.push_back(c->first);
        for (auto it = before.find(c->first); it != before.end(); it = before.find(it->second)) {
            // The pack's own key, which outlives this lookup table.
            const std::string_view prior = pack.classes.find(it->second)->first;
            if (!on_line.insert(prior).second) break;
            ids.push_back(prior);
        }
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::vector<std::string_view> class_line(const ById<ClassLine>& lines, std::string_view class_id) {
    std::vector<std::string_view> ids;
    auto line = lines.find(class_id);
    if (line == lines.end()) return ids;
    const std::uint64_t length = line->second.length;
    ids.reserve(length);
    ids.push_back(line->first);
    for (std::uint64_t i = 1; i < length; ++i) {
        line = lines.find(line->second.before);
        if (line == lines.end()) break;
        ids.push_back(line->first);
    }
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// Each class has at most one predecessor, so the lines form a graph of chains that may end in a loop.
// Every class is walked once: a walk stops at a class whose line is known, at the start of a line, or
// where it meets itself, and the lengths are then filled in back along the walk.
ById<ClassLine> build_class_lines(const ById<pack::ClassDef>& classes) {
    const auto before = predecessors(classes);
    ById<ClassLine> out;
    for (const auto& [id, c] : classes) {
        ClassLine line;
        if (auto it = before.find(id); it != before.end()) line.before = it->second;
        out.emplace_hint(out.end(), id, std::move(line));
    }
    enum class Mark : std::uint8_t { New, OnWalk, Done };
    std::map<std::string_view, Mark> marks;
    std::vector<ClassLine*> walk;
    std::map<std::string_view, std::size_t> place;  // of a class on the current walk
    for (const auto& entry : out) {
        const std::string_view start = entry.first;
        if (marks[start] == Mark::Done) continue;
        walk.clear();
        place.clear();
        std::uint64_t length = 0;  // of the line the walk ends on, where it is already known
        for (std::string_view at = start;;) {
            auto found = out.find(at);
            Mark& mark = marks[found->first];
            if (mark == Mark::Done) {
                length = found->second.length;
                break;
            }
            if (mark == Mark::OnWalk) {
                // The walk came round: every class of the loop has the whole loop as its line.
                const std::size_t from = place.at(found->first);
                const std::uint64_t loop = walk.size() - from;
                for (std::size_t i = from; i < walk.size(); ++i)
                    walk[i]->length = loop;
                walk.resize(from);
                length = loop;
                break;
            }
            mark = Mark::OnWalk;
            place.emplace(found->first, walk.size());
            walk.push_back(&found->second);
            if (found->second.before.empty()) break;
            at = found->second.before;
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it)
            (*it)->length = ++length;
        for (const auto& [id, at] : place)
            marks[id] = Mark::Done;
    }
    return out;
}

std::vector<const pack::ClassDef*> class_promotion_chain(const LoadedPack& pack, std::string_view class_id) {
    std::vector<const pack::ClassDef*> out;
    for (const std::string_view id : line_ids(pack, class_id))
        if (auto it = pack.classes.find(id); it != pack.classes.end()) out.push_back(&it->second);
    return out;
}

// The line's strategies by ascending level, each at its lowest; equal levels keep the line's order.
std::vector<std::string> strategies_known_at_level(const LoadedPack& pack, std::string_view class_id,
                                                   std::uint32_t level) {
    std::vector<const pack::Learn*> learns;
    for (const pack::ClassDef* c : class_promotion_chain(pack, class_id))
        for (const auto& learn : c->strategies)
            learns.push_back(&learn);
    std::stable_sort(learns.begin(), learns.end(),
                     [](const pack::Learn* a, const pack::Learn* b) { return a->level < b->level; });
    std::set<std::string_view> known;
    std::vector<std::string> out;
    for (const auto* learn : learns) {
        if (learn->level > level) break;
        if (known.insert(learn->id).second) out.push_back(learn->id);
    }
    return out;
}

std::uint64_t LoadNumber::next() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

const pack::OfficerDef* LoadedPack::find_officer(std::string_view key) const {
    if (auto it = officers.find(key); it != officers.end()) return &it->second;
    for (const auto& [id, officer] : officers)
        if (officer.name == key) return &officer;
    return nullptr;
}

const pack::ItemDef* LoadedPack::find_item(std::string_view id) const {
    auto it = items.find(id);
    return it == items.end() ? nullptr : &it->second;
}

}  // namespace kestrel::load
