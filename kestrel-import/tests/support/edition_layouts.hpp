#pragma once

// Install folders of each edition for the identification tests: a file set per edition and text made of
// byte pairs whose counts are chosen exactly.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "support/install_builder.hpp"

namespace kestrel::import::testing {

using EditionBytes = std::vector<std::uint8_t>;

// Text with exactly the given counts of the pair scans: `hangul` pairs B0 A1 (EUC-KR/Big5 pairs in the
// Hangul block), `shared` pairs A4 A1 (EUC-KR/Big5 pairs outside it), `big5` pairs A4 40 (Big5 only) and
// `lone` lead bytes 81 30 (double-byte pairs of neither kind). Each unit starts a pair in both scans.
struct PairCounts {
    std::uint64_t hangul = 0;
    std::uint64_t shared = 0;
    std::uint64_t big5 = 0;
    std::uint64_t lone = 0;

    EditionBytes bytes() const {
        EditionBytes out;
        auto repeat = [&](std::uint64_t n, std::uint8_t a, std::uint8_t b) {
            for (std::uint64_t i = 0; i < n; ++i) {
                out.push_back(a);
                out.push_back(b);
                out.push_back(' ');
            }
        };
        repeat(hangul, 0xB0, 0xA1);
        repeat(shared, 0xA4, 0xA1);
        repeat(big5, 0xA4, 0x40);
        repeat(lone, 0x81, 0x30);
        return out;
    }
    std::uint64_t a() const { return hangul + shared; }
    std::uint64_t d() const { return hangul + shared + big5 + lone; }
};

inline EditionBytes marker_with(const std::optional<EditionBytes>& header) {
    EditionBytes out = {'I', 'P', 'L', 0, 0x12, 0x34};
    if (header) out.insert(out.end(), header->begin(), header->end());
    out.insert(out.end(), {0, 0, 0xFF});
    return out;
}

inline EditionBytes korean_marker() {
    return marker_with(text::encode_euc_kr(edition::korean_disk_header));
}

inline EditionBytes japanese_marker() {
    return marker_with(text::encode_shift_jis(edition::japanese_disk_header));
}

// One file or folder of a layout.
struct LayoutFile {
    std::string name;
    EditionBytes bytes;
    bool folder = false;
};

using Layout = std::vector<LayoutFile>;

// The DOS/V file family with the given text in PLOT0.Q9.
inline Layout dos_family(const EditionBytes& text) {
    return {{"PRIME.EXE", {'M', 'Z', 0, 0}}, {"PLOT0.Q9", text}};
}

inline Layout operator+(Layout a, const Layout& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void build(InstallBuilder& builder, const Layout& layout) {
    for (const auto& f : layout) {
        if (f.folder) {
            builder.folder(f.name);
        } else {
            builder.file(f.name, f.bytes);
        }
    }
}

}  // namespace kestrel::import::testing
