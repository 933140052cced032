// Feeds arbitrary bytes to the LS11 reader as an archive and, with the first 256 bytes as the
// dictionary, straight to the bit-code decoder: every entry that decodes has its declared size, and
// every refusal has a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/import/ls11/archive.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::import::ls11;
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto archive = Ls11Archive::parse(bytes)) {
        for (std::size_t i = 0; i <= archive->size(); ++i) {
            auto entry = archive->entry(i);
            if (entry) {
                check(entry->size() == archive->entries()[i].decoded_size);
            } else {
                check(!entry.error().text().empty());
            }
        }
    } else {
        check(!archive.error().text().empty());
    }

    if (size >= 258) {
        Dictionary dictionary{};
        for (std::size_t i = 0; i < 256; ++i)
            dictionary[i] = data[i];
        const std::uint32_t declared = (std::uint32_t{data[256]} << 8 | data[257]) * 4;
        auto decoded = ls11_decode(dictionary, bytes.subspan(258), declared);
        check(decoded ? decoded->size() == declared : !decoded.error().text().empty());
    }
    return 0;
}
