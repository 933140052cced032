#pragma once

// Helpers shared by the tests of the pack rules files: documents built from a base entry with some keys
// changed or from the fields of an entry in array form, tables of entries read as written, and tables of
// reading errors checked through a file's own `from_toml_str`, and written texts read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/pack/decode.hpp"

namespace kestrel::pack::testing {

inline std::string_view key_of(std::string_view line) {
    auto end = line.find('=');
    auto key = line.substr(0, end);
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    return key;
}

// `header`, then the lines of `changed` (so that their values sit on line 2 onward), then every line of
// `base` whose key is neither in `changed` nor in `drop`.
inline std::string entry_doc(std::string_view header, std::string_view base, std::string_view changed,
                             std::initializer_list<std::string_view> drop = {}) {
    std::vector<std::string_view> skip(drop);
    for (std::string_view rest = changed; !rest.empty();) {
        auto line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.find('=') != std::string_view::npos) skip.push_back(key_of(line));
    }
    std::string out(header);
    out += '\n';
    out += changed;
    if (!changed.empty() && changed.back() != '\n') out += '\n';
    for (std::string_view rest = base; !rest.empty();) {
        auto line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        bool skipped = false;
        for (auto k : skip)
            skipped = skipped || key_of(line) == k;
        if (!skipped) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

// `key = [[...]]` holding the first `n` of `elements`: one entry in array form, whose array starts at
// column `key.size() + 5` of line 1.
inline std::string array_form(std::string_view key, std::span<const std::string_view> elements,
                              std::size_t n) {
    std::string out(key);
    out += " = [[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ", ";
        out += elements[i];
    }
    return out + "]]\n";
}

// A maker of expected entries: `def(change)` is a copy of `base` with `change` applied to it.
template <class Def>
auto changed_from(Def base) {
    return [base = std::move(base)](auto change) {
        Def d = base;
        change(d);
        return d;
    };
}

// A document holding one entry, and the entry it reads as.
template <class Def>
struct EntryCase {
    const char* name;
    std::string toml;
    Def expected;
};

struct FileErrorCase {
    std::string name;
    std::string toml;
    std::string first_line;  // "TOML parse error at line L, column C"
    std::string message;     // the last line of the rendered error
};

inline constexpr std::string_view kPath = "rules/test.toml";

template <class File>
void expect_file_error(const FileErrorCase& c) {
    auto r = File::from_toml_str(kPath, c.toml);
    if (r) {
        ADD_FAILURE() << c.name << ": read without error\n" << c.toml;
        return;
    }
    const std::string& m = r.error().message;
    EXPECT_EQ(r.error().path, kPath) << c.name;
    EXPECT_EQ(m.substr(0, m.find('\n')), c.first_line) << c.name << "\n"
                                                       << m << "\n--- document:\n"
                                                       << c.toml;
    EXPECT_EQ(m.substr(m.rfind('\n') + 1), c.message) << c.name << "\n" << m << "\n--- document:\n" << c.toml;
}

template <class File>
File expect_file(std::string_view toml) {
    auto r = File::from_toml_str(kPath, toml);
    EXPECT_TRUE(r.has_value()) << toml << "\n" << (r ? std::string() : r.error().message);
    return r ? std::move(*r) : File{};
}

// Each case's document reads without error, and `list` of the file holds exactly its expected entry.
template <class File, class Def, std::size_t N>
void expect_entries(const EntryCase<Def> (&cases)[N], std::vector<Def> File::*list) {
    for (const auto& c : cases) {
        auto file = expect_file<File>(c.toml);
        const std::vector<Def>& entries = file.*list;
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0], c.expected) << c.name;
    }
}

// Writes `file` as TOML, reads the text back through the file's reader and writes that again: the
// record must come back equal and the second text be the first, byte for byte. Gives the first text.
template <class File>
std::string expect_round_trip(const File& file) {
    auto text = file.to_toml_string();
    if (!text) {
        ADD_FAILURE() << "not written: " << text.error();
        return {};
    }
    auto back = File::from_toml_str(kPath, *text);
    if (!back) {
        ADD_FAILURE() << "written text does not read: " << back.error().message << "\n--- text:\n" << *text;
        return *text;
    }
    EXPECT_TRUE(*back == file) << "read back differently\n--- text:\n" << *text;
    auto again = back->to_toml_string();
    EXPECT_EQ(again.value_or("(not written)"), *text);
    return *text;
}

// A case of a table of written files: the file and the text it must be written as.
template <class File>
struct WriteCase {
    const char* name;
    File file;
    std::string text;
};

// Each file is written as its text and reads back as itself (see expect_round_trip).
template <class File, std::size_t N>
void expect_written(const WriteCase<File> (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expect_round_trip(c.file), c.text);
    }
}

}  // namespace kestrel::pack::testing
