/*
 * Maps characters to lower or upper case by binary search in tables. to_upper decodes UTF-8 one
 * character at a time and prefers a full mapping, which may give several characters, over a simple
 * one; malformed input gives none.
 */
#include "kestrel/text/case.hpp"

#include <algorithm>

#include "kestrel/text/utf8.hpp"
#include "text/case_tables.hpp"

namespace kestrel::text {
namespace {

// The table must be sorted by `from`; a missing entry gives end().
template <class Table>
auto find_in(const Table& table, char32_t cp) {
    const auto found =
        std::ranges::lower_bound(table, cp, std::ranges::less{}, [](const auto& row) { return row.from; });
    return found != table.end() && found->from == cp ? found : table.end();
}

char32_t simple(const auto& table, char32_t cp) {
    const auto found = find_in(table, cp);
    return found == table.end() ? cp : found->to;
}

}  // namespace

char32_t to_lower(char32_t cp) {
    return simple(tables::simple_lower, cp);
}

std::optional<std::string> to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode(text, pos);
        if (!decoded) return std::nullopt;
        pos += decoded->len;
        if (const auto full = find_in(tables::full_upper, decoded->cp); full != tables::full_upper.end()) {
            // Unused places in a full mapping hold 0 and are skipped.
            for (const char32_t c : full->to)
                if (c != 0) append(out, c);
        } else {
            append(out, simple(tables::simple_upper, decoded->cp));
        }
    }
    return out;
}

}  // namespace kestrel::text
