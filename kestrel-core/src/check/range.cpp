/*
 * Turns a range spec into the tile offsets it covers. Offsets listed in the spec are returned as
 * they stand; a named shape is looked up in kShapes, and its position there is the index into
 * tables built on first use by running each shape's rule over a small grid.
 */
#include "kestrel/check/range.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace kestrel::check {

namespace {

// Whether a shape keeps the offset (dx, dy); m is |dx| + |dy| and k is max(|dx|, |dy|).
using Keeps = bool (*)(int m, int k, int dx, int dy);

bool on_axis_at(int dx, int dy, int distance) {
    return (dx == 0 && std::abs(dy) == distance) || (dy == 0 && std::abs(dx) == distance);
}

struct Shape {
    std::string_view name;
    Keeps keeps;
};

// The four `range` shapes keep (0, 0) as well: range12 has nine tiles with k <= 1 and four on the
// axes at distance 2, 13 in all.
constexpr Shape kShapes[] = {
    {"self", [](int m, int, int, int) { return m == 0; }},
    {"adjacent4", [](int m, int, int, int) { return m == 1; }},
    {"adjacent8", [](int, int k, int, int) { return k == 1; }},
    {"archer", [](int m, int, int, int) { return m == 2; }},
    {"crossbow", [](int m, int k, int, int) { return (m == 2 || m == 3) && k <= 2; }},
    {"catapult", [](int m, int k, int dx, int dy) { return (m >= 2 && k <= 2) || on_axis_at(dx, dy, 3); }},
    {"range8", [](int, int k, int, int) { return k <= 1; }},
    {"range12", [](int, int k, int dx, int dy) { return k <= 1 || on_axis_at(dx, dy, 2); }},
    {"range20", [](int m, int k, int, int) { return k <= 2 && m <= 3; }},
    {"range28", [](int, int k, int dx, int dy) { return k <= 2 || on_axis_at(dx, dy, 3); }},
};

// Every shape's offsets, worked out once.
const std::vector<std::vector<variant::Offset>>& shape_tables() {
    static const auto tables = [] {
        std::vector<std::vector<variant::Offset>> out;
        for (const auto& shape : kShapes) {
            auto& offsets = out.emplace_back();
            // The grid must reach as far as the widest rule, now 3; tiles further out would be
            // dropped silently. Offsets come out row by row.
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    int m = std::abs(dx) + std::abs(dy);
                    int k = std::max(std::abs(dx), std::abs(dy));
                    if (shape.keeps(m, k, dx, dy)) offsets.push_back({dx, dy});
                }
        }
        return out;
    }();
    return tables;
}

}  // namespace

std::optional<std::vector<variant::Offset>> range_offsets(const variant::RangeSpec& range) {
    if (const auto* list = std::get_if<variant::RangeSpec::Offsets>(&range.value)) return list->offsets;
    const auto& name = std::get<variant::RangeSpec::Shape>(range.value).name;
    const auto* shape = std::ranges::find(kShapes, name, &Shape::name);
    // An unknown name yields no value, which callers can tell apart from an empty offset list.
    if (shape == std::end(kShapes)) return std::nullopt;
    return shape_tables()[static_cast<std::size_t>(shape - std::begin(kShapes))];
}

}  // namespace kestrel::check
