// Feeds arbitrary bytes to the message file reader and reads every section at every offset as a
// dialogue and as a message, in both encodings: the results are valid UTF-8 or have an error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/text/utf8.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::import::scenario;
    auto file = parse_message_file(std::span<const std::uint8_t>(data, size));
    if (!file) {
        check(!file.error().text().empty());
        return 0;
    }
    for (const auto& section : file->sections) {
        for (bool big5 : {false, true}) {
            const SectionMessages messages(section, big5);
            const std::size_t last = section.bytes.size() < 0xffff ? section.bytes.size() : 0xffff;
            for (std::size_t offset = 0; offset <= last; ++offset) {
                const auto at = static_cast<std::uint16_t>(offset);
                if (auto m = messages.message(at)) {
                    check(kestrel::text::is_valid(*m));
                } else {
                    check(!m.error().empty());
                }
                if (auto d = messages.dialogue(at)) {
                    for (const auto& line : *d)
                        check(kestrel::text::is_valid(line.text));
                } else {
                    check(!d.error().empty());
                }
            }
        }
    }
    return 0;
}
