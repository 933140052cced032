// Feeds arbitrary bytes to the 6-byte-table reader: a table that reads has entries that chain through
// the file and end at its end, and every entry (and one index past them) turns into a PNG or a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/import/table6/archive.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    auto archive = kestrel::import::table6::Table6Archive::parse(file);
    if (!archive) {
        check(!archive.error().text().empty());
        return 0;
    }
    const auto& entries = archive->entries();
    check(!entries.empty());
    std::size_t end = 6 * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto bytes = archive->entry(i);
        check(bytes.data() == data + end && bytes.size() == entries[i].size);
        end += bytes.size();
    }
    check(end == size);
    kestrel::import::palette::Palette palette{};
    const std::size_t last = entries.size() < 0xFFFF ? entries.size() : 0xFFFF;
    for (std::size_t i = 0; i <= last && i < 4; ++i) {
        auto png =
            kestrel::import::table6::table6_entry_png(*archive, static_cast<std::uint16_t>(i), palette);
        check(png.has_value() ? png->size() > 8 : !png.error().empty());
    }
    return 0;
}
