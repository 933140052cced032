/*
 * Cuts named pictures out of one decoded PNG by a text atlas whose lines give a name and the
 * numbers x, y, w and h. The first bad line ends the load with an error, so a sheet is either
 * whole or absent. The two init functions load the embedded sheets on first use and then hand out
 * the same stored result, an error included.
 */
#include "kestrel/import/art/sheet.hpp"

#include <vector>

#include <fmt/format.h>

#include "art/embedded.hpp"

namespace kestrel::import::art {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !is_blank(line[pos]))
            ++pos;
        if (pos > start) fields.push_back(line.substr(start, pos - start));
    }
    return fields;
}

// Takes digits only, so a sign or a blank is an error. The limit is tested after each digit, which
// keeps the 64-bit value from wrapping however long the text is.
std::expected<std::uint32_t, std::string> parse_unsigned(std::string_view text) {
    if (text.empty()) return std::unexpected("empty number");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected("invalid digit in an unsigned number");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::unexpected("number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

ArtSheetResult load_art_sheet(std::span<const std::uint8_t> png, std::string_view atlas) {
    auto decoded = png::decode_png(png);
    if (!decoded) return std::unexpected(decoded.error());
    const RgbaPicture picture = pixels_to_rgba(*decoded);
    ArtSheet sheet;
    while (!atlas.empty()) {
        const std::size_t end = atlas.find('\n');
        const std::string_view line = trim(atlas.substr(0, end));
        // A last line without a newline takes all that is left, which ends the loop.
        atlas.remove_prefix(end == std::string_view::npos ? atlas.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto fields = fields_of(line);
        if (fields.size() != 5) return std::unexpected(fmt::format("bad atlas line `{}`", line));
        std::uint64_t numbers[4] = {};
        for (std::size_t k = 0; k < 4; ++k) {
            auto n = parse_unsigned(fields[k + 1]);
            if (!n) return std::unexpected(fmt::format("`{}`: {}", fields[k + 1], n.error()));
            numbers[k] = *n;
        }
        const auto [x, y, w, h] = numbers;
        // Each number fits 32 bits, so these 64-bit sums cannot wrap past the check.
        if (x + w > picture.width || y + h > picture.height)
            return std::unexpected(fmt::format("`{}` lies outside the atlas", fields[0]));
        // A name given twice keeps its later picture.
        sheet.insert_or_assign(std::string(fields[0]), crop_picture(picture, x, y, w, h));
    }
    return sheet;
}

const ArtSheetResult& LazyArtSheet::get() const {
    // Concurrent first callers wait here until the one load is done.
    std::call_once(once_, [this] { result_ = load_(); });
    return result_;
}

const ArtSheetResult& init_objects_art() {
    static const LazyArtSheet sheet(
        [] { return load_art_sheet(embedded::objects_png(), embedded::objects_atlas()); });
    return sheet.get();
}

const ArtSheetResult& init_units_art() {
    static const LazyArtSheet sheet(
        [] { return load_art_sheet(embedded::units_png(), embedded::units_atlas()); });
    return sheet.get();
}

}  // namespace kestrel::import::art
