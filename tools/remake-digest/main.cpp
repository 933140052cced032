// Paints the fixed maps whose remake pictures the tests pin (kestrel-import/tests/data/remake_digests.txt)
// and writes each picture's pixels, R, G, B, A row by row, to <dir>/<name>.rgba.
// scripts/remake-cross-check.sh builds it for other processors and compares the pixels' SHA-256 with the
// pinned digests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "kestrel/import/art/remake.hpp"
#include "support/remake_maps.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kestrel-remake-digest <dir>\n";
        return 2;
    }
    using namespace kestrel::import;
    for (const testing::RemakeMap& map : testing::fixed_remake_maps()) {
        auto picture =
            art::paint_remake_map(map.cells, map.width, map.height, map.seed, {0, 0, map.width, map.height});
        if (!picture) {
            std::cerr << map.name << ": " << picture.error() << "\n";
            return 1;
        }
        const std::vector<std::uint8_t> bytes = art::picture_bytes(*picture);
        std::ofstream out(std::filesystem::path(argv[1]) / (map.name + ".rgba"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
