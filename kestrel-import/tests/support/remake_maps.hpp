#pragma once

// Fixed battle maps whose remake pictures are pinned by digests (tests/data/remake_digests.txt), shared by
// the tests and by the digest program that scripts/remake-cross-check.sh builds for other machines.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::import::testing {

struct RemakeMap {
    std::string name;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t seed = 0;
    std::vector<std::string> cells;
};

// Every terrain id the painter names, the gate it leaves to the vote, and ids it does not know.
inline const std::vector<std::string>& remake_terrain_ids() {
    static const std::vector<std::string> ids = {
        "plain", "grass",    "forest",  "wasteland",   "cliff", "mountain", "castle",
        "river", "bridge",   "wall",    "closed_gate", "fence", "house",    "village",
        "fort",  "barracks", "granary", "treasury",    "gate",  "road",     "swamp"};
    return ids;
}

// One letter a cell: p plain, g grass, f forest, w wasteland, c cliff, m mountain, C castle, r river,
// b bridge, W wall, G closed gate, F fence, h house, v village, o fort, B barracks, n granary,
// t treasury, a gate, d road, ? an unknown id.
inline std::vector<std::string> remake_cells(const std::vector<std::string_view>& rows) {
    std::vector<std::string> cells;
    for (std::string_view row : rows)
        for (char c : row) {
            switch (c) {
                case 'p':
                    cells.emplace_back("plain");
                    break;
                case 'g':
                    cells.emplace_back("grass");
                    break;
                case 'f':
                    cells.emplace_back("forest");
                    break;
                case 'w':
                    cells.emplace_back("wasteland");
                    break;
                case 'c':
                    cells.emplace_back("cliff");
                    break;
                case 'm':
                    cells.emplace_back("mountain");
                    break;
                case 'C':
                    cells.emplace_back("castle");
                    break;
                case 'r':
                    cells.emplace_back("river");
                    break;
                case 'b':
                    cells.emplace_back("bridge");
                    break;
                case 'W':
                    cells.emplace_back("wall");
                    break;
                case 'G':
                    cells.emplace_back("closed_gate");
                    break;
                case 'F':
                    cells.emplace_back("fence");
                    break;
                case 'h':
                    cells.emplace_back("house");
                    break;
                case 'v':
                    cells.emplace_back("village");
                    break;
                case 'o':
                    cells.emplace_back("fort");
                    break;
                case 'B':
                    cells.emplace_back("barracks");
                    break;
                case 'n':
                    cells.emplace_back("granary");
                    break;
                case 't':
                    cells.emplace_back("treasury");
                    break;
                case 'a':
                    cells.emplace_back("gate");
                    break;
                case 'd':
                    cells.emplace_back("road");
                    break;
                default:
                    cells.emplace_back("swamp");
                    break;
            }
        }
    return cells;
}

// A grid of random ids from the whole list, each id present at least once.
inline std::vector<std::string> random_remake_cells(std::uint64_t width, std::uint64_t height,
                                                    std::uint32_t seed) {
    const auto& ids = remake_terrain_ids();
    std::mt19937 random(seed);
    std::vector<std::string> cells;
    for (std::uint64_t k = 0; k < width * height; ++k)
        cells.push_back(k < ids.size() ? ids[k] : ids[random() % ids.size()]);
    std::shuffle(cells.begin(), cells.end(), random);
    return cells;
}

inline std::vector<RemakeMap> fixed_remake_maps() {
    return {
        {"castle", 10, 8, 0x6D617001,
         remake_cells({"gggpppppgg", "gWWWGWWWpg", "gWChCnCWpg", "gWCtCoCWfg", "gWCBCvCWff", "gWWWaWWWpf",
                       "ppFFFpdddd", "ppppprbrpp"})},
        {"river", 12, 8, 0x6D617002,
         remake_cells({"mmmccggffffg", "mmcccggfffgg", "wwcccrrbrrrr", "wwwccrgggppp", "rrrrrrgvgppp",
                       "pbpprrgggp?p", "ppprrFFFFpdp", "pprrrpphpppp"})},
        {"mixed", 16, 12, 123456789, random_remake_cells(16, 12, 61)},
    };
}

// A square battle map of `side` cells (at least 24) with every kind of terrain: fields of plain and
// grass, a forest, mountains behind cliffs, wasteland, a river with two bridges, a walled castle with its
// gates and buildings, a village, fenced pens, a road and a patch of an unknown id.
inline std::vector<std::string> sample_remake_cells(std::uint64_t side) {
    const auto n = static_cast<std::int64_t>(side);
    std::vector<std::string> cells(side * side);
    const auto set = [&](std::int64_t c, std::int64_t r, const char* id) {
        if (c >= 0 && r >= 0 && c < n && r < n) cells[static_cast<std::size_t>(r * n + c)] = id;
    };
    const auto box = [&](std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, const char* id) {
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                set(c, r, id);
    };
    std::mt19937 random(48);
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t c = 0; c < n; ++c)
            set(c, r, (c / 3 + r / 4 + static_cast<std::int64_t>(random() % 3)) % 4 == 0 ? "grass" : "plain");
    const std::int64_t q = n / 4;
    // The forest in the north-west, ragged at its edge.
    for (std::int64_t r = 0; r < q + 2; ++r)
        for (std::int64_t c = 0; c < q + 3; ++c)
            if (c + r < q + 3 + static_cast<std::int64_t>(random() % 3)) set(c, r, "forest");
    // Mountains in the north-east behind a band of cliffs.
    for (std::int64_t r = 0; r < q + 1; ++r)
        for (std::int64_t c = 3 * q - 2; c < n; ++c) {
            if (r + (n - c) < q + 1)
                set(c, r, "mountain");
            else if (r + (n - c) < q + 4)
                set(c, r, "cliff");
        }
    // Wasteland in the south-west.
    box(0, 3 * q, q, n - 1, "wasteland");
    // The river runs north to south, bending once, with two bridges.
    const std::int64_t river = 2 * q + 3;
    for (std::int64_t r = 0; r < n; ++r) {
        const std::int64_t c = river + (r > n / 2 ? 1 : 0);
        set(c, r, "river");
        set(c + 1, r, "river");
    }
    set(river, q + 2, "bridge");
    set(river + 1, q + 2, "bridge");
    set(river + 1, 3 * q + 1, "bridge");
    set(river + 2, 3 * q + 1, "bridge");
    // The castle: walls with battlements, a closed gate in the south wall, an open gate in the west.
    const std::int64_t c0 = q / 2 + 2, r0 = q + 3, c1 = c0 + 9, r1 = r0 + 7;
    box(c0, r0, c1, r1, "wall");
    box(c0 + 1, r0 + 1, c1 - 1, r1 - 1, "castle");
    set((c0 + c1) / 2, r1, "closed_gate");
    set(c0, (r0 + r1) / 2, "gate");
    set(c0 + 2, r0 + 2, "fort");
    set(c0 + 4, r0 + 2, "barracks");
    set(c0 + 6, r0 + 2, "granary");
    set(c0 + 2, r0 + 4, "treasury");
    set(c0 + 5, r0 + 4, "house");
    set(c0 + 4, r0 + 5, "plain");
    set(c0 + 3, r0 + 5, "wall");
    set(c0 + 5, r0 + 5, "wall");
    // A village and houses east of the river, with fenced pens.
    set(river + 5, 2 * q, "village");
    set(river + 6, 2 * q, "village");
    set(river + 5, 2 * q + 1, "house");
    set(river + 7, 2 * q + 1, "house");
    box(river + 4, 2 * q + 4, river + 9, 2 * q + 4, "fence");
    box(river + 4, 2 * q + 5, river + 4, 2 * q + 7, "fence");
    set(river + 11, 2 * q + 6, "fence");
    // The road from the closed gate to the southern bridge, and a swamp of an id the painter does not know.
    box((c0 + c1) / 2, r1 + 1, (c0 + c1) / 2, 3 * q + 1, "road");
    box((c0 + c1) / 2, 3 * q + 1, river, 3 * q + 1, "road");
    box(3 * q + 2, 3 * q + 2, 3 * q + 5, 3 * q + 4, "swamp");
    return cells;
}

}  // namespace kestrel::import::testing
