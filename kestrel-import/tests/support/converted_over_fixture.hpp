#pragma once

// Test side for the campaign step's outputs: a base-pack battle for the chain, and the converted files
// laid over the loader's fixture pack (under base/) with a maps file of the original maps they use.

#include <expected>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/pack/battle.hpp"
#include "load_fixture.hpp"

namespace kestrel::import::testing {

// A chain battle of two by two plain cells with one deploy slot; `tables` adds its events.
inline kestrel::pack::BattleDef chain_battle(std::string_view id, std::string_view name,
                                             std::string_view tables = {}) {
    const std::string text = "id = \"" + std::string(id) + "\"\nname = \"" + std::string(name) +
                             "\"\nobjective = \"Win\"\nturn_limit = 30\nvictory = [{ type = \"defeat_all\" "
                             "}]\nunits = []\n\n[map]\nrows = \"..\\n..\"\nlegend = { \".\" = \"plain\" "
                             "}\n\n[deploy]\nmax = 8\nslots = [[0, 0]]\n" +
                             std::string(tables);
    auto battle = kestrel::pack::BattleDef::from_toml_str("battles/" + std::string(id) + ".toml", text);
    if (!battle) throw std::runtime_error(battle.error().message);
    return *battle;
}

// Ten rows of ten plain cells: every original map of the tests.
inline std::string plain_rows() {
    std::string rows;
    for (int y = 0; y < 10; ++y)
        rows += "..........\n";
    return rows;
}

// The fixture pack in base/ and over it the converted `files`, listed by `top` (which gets `extends`,
// the maps file and the officers file), with one plain map per id of `map_ids` and `officers` as the
// officers file.
inline load::testing::PackFixture converted_over_fixture(const pack::OutputFiles& files,
                                                         pack::PackTomlInput top,
                                                         std::span<const std::string_view> map_ids,
                                                         std::string officers) {
    load::testing::PackFixture fx;
    fx.add_base("base");
    top.extends = "base";
    top.maps = true;
    top.officers = true;
    fx.put("", "pack.toml", pack::write_pack_toml(top).value());
    std::string maps;
    for (std::string_view id : map_ids)
        maps += "[[map]]\nid = \"" + std::string(id) + "\"\nrows = \"\"\"\n" + plain_rows() + "\"\"\"\n\n";
    fx.put("", "maps/original.toml", maps);
    fx.put("", "officers.toml", std::move(officers));
    for (const auto& [path, bytes] : files)
        fx.put("", path, std::string(bytes.begin(), bytes.end()));
    return fx;
}

}  // namespace kestrel::import::testing
