// Feeds arbitrary bytes to the JSON reader: an error names a position inside the text, and a document
// that reads is written back as text that reads to the same tree, in both the compact and the pretty form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrel/json/parse.hpp"
#include "kestrel/json/write.hpp"
#include "kestrel/text/utf8.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = kestrel::json::parse(text);
    if (!tree) {
        const auto& e = tree.error();
        check(!e.message.empty() && e.line >= 1 && e.column >= 1);
        check(e.line <= 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        return 0;
    }
    for (const std::string& out : {kestrel::json::write_compact(*tree), kestrel::json::write_pretty(*tree)}) {
        check(kestrel::text::is_valid(out));
        auto back = kestrel::json::parse(out);
        check(back.has_value() && back->root() == tree->root());
    }
    return 0;
}
