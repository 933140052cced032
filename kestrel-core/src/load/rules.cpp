#include "kestrel/load/rules.hpp"

#include <algorithm>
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

ClassLine line_of(const ById<pack::ClassDef>& classes, const ById<std::string>& before,
                  const std::string& id) {
    ClassLine line;
    std::set<std::string_view> on_line{id};
    line.chain.push_back(id);
    for (auto it = before.find(id); it != before.end(); it = before.find(it->second)) {
        if (!on_line.insert(it->second).second) break;
        line.chain.push_back(it->second);
    }
    std::reverse(line.chain.begin(), line.chain.end());

    std::vector<const pack::Learn*> learns;
    for (const auto& cid : line.chain)
        for (const auto& learn : classes.find(cid)->second.strategies)
            learns.push_back(&learn);
    std::stable_sort(learns.begin(), learns.end(),
                     [](const pack::Learn* a, const pack::Learn* b) { return a->level < b->level; });
    std::set<std::string_view> known;
    for (const auto* learn : learns)
        if (known.insert(learn->id).second) line.learned.push_back({learn->level, learn->id});
    return line;
}

// The pack's line for the class, or one worked out now for a pack whose lines were never built.
const ClassLine* find_line(const LoadedPack& pack, std::string_view class_id, ClassLine& scratch) {
    if (auto it = pack.class_lines.find(class_id); it != pack.class_lines.end()) return &it->second;
    auto c = pack.classes.find(class_id);
    if (c == pack.classes.end()) return nullptr;
    scratch = line_of(pack.classes, predecessors(pack.classes), c->first);
    return &scratch;
}

}  // namespace

ById<ClassLine> build_class_lines(const ById<pack::ClassDef>& classes) {
    auto before = predecessors(classes);
    ById<ClassLine> out;
    for (const auto& [id, c] : classes)
        out.emplace_hint(out.end(), id, line_of(classes, before, id));
    return out;
}

std::vector<const pack::ClassDef*> class_promotion_chain(const LoadedPack& pack, std::string_view class_id) {
    ClassLine scratch;
    const ClassLine* line = find_line(pack, class_id, scratch);
    std::vector<const pack::ClassDef*> out;
    if (!line) return out;
    for (const auto& id : line->chain)
        if (auto it = pack.classes.find(id); it != pack.classes.end()) out.push_back(&it->second);
    return out;
}

std::vector<std::string> strategies_known_at_level(const LoadedPack& pack, std::string_view class_id,
                                                   std::uint32_t level) {
    ClassLine scratch;
    const ClassLine* line = find_line(pack, class_id, scratch);
    std::vector<std::string> out;
    if (!line) return out;
    for (const auto& learned : line->learned) {
        if (learned.level > level) break;
        out.push_back(learned.id);
    }
    return out;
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
