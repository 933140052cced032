// Reads arbitrary bytes as a pack file (the first byte picks which) and, when they read, writes the record
// back as TOML: the text must read back as the same record and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/game_rules.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <class File>
void round_trip(std::string_view text) {
    auto file = File::from_toml_str("fuzz.toml", text);
    if (!file) return;
    auto written = file->to_toml_string();
    check(written.has_value());
    auto back = File::from_toml_str("fuzz.toml", *written);
    check(back.has_value() && *back == *file);
    auto again = back->to_toml_string();
    check(again.has_value() && *again == *written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
        case 0:
            round_trip<kestrel::pack::BattleDef>(text);
            break;
        case 1:
            round_trip<kestrel::pack::CampaignDef>(text);
            break;
        case 2:
            round_trip<kestrel::pack::GameRules>(text);
            break;
        case 3:
            round_trip<kestrel::pack::TerrainFile>(text);
            break;
        case 4:
            round_trip<kestrel::pack::ClassesFile>(text);
            break;
        case 5:
            round_trip<kestrel::pack::StrategiesFile>(text);
            break;
        case 6:
            round_trip<kestrel::pack::ItemsFile>(text);
            break;
        default:
            round_trip<kestrel::pack::OfficersFile>(text);
            break;
    }
    return 0;
}
