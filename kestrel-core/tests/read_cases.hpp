#pragma once

// Helpers shared by the reader tests: a one-field record to carry any value type under the key `v`,
// the first and last lines of a rendered error, and tables of reading errors.

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/read/describe.hpp"
#include "kestrel/read/document.hpp"

namespace kestrel::read::testing {

template <class T>
struct Box {
    T v{};
};

template <class T>
constexpr auto describe(Tag<Box<T>>) {
    return record("Box", lenient, field("v", &Box<T>::v));
}

struct Lines {
    std::string first;
    std::string last;
};

inline Lines first_and_last(const std::string& text) {
    auto nl = text.find('\n');
    auto last_nl = text.rfind('\n');
    return {text.substr(0, nl), last_nl == std::string::npos ? text : text.substr(last_nl + 1)};
}

// A case of a table: the document, then the expected first line and message of its error.
struct ErrorCase {
    std::string name;
    std::string toml;
    std::string first_line;
    std::string message;
};

template <class T>
void expect_error(const ErrorCase& c) {
    auto r = from_toml_text<T>(c.toml);
    if (r) {
        ADD_FAILURE() << c.name << ": read without error";
        return;
    }
    auto lines = first_and_last(r.error());
    EXPECT_EQ(lines.first, c.first_line) << c.name << "\n" << r.error();
    EXPECT_EQ(lines.last, c.message) << c.name << "\n" << r.error();
}

template <class T>
T expect_read(std::string_view toml) {
    auto r = from_toml_text<T>(toml);
    EXPECT_TRUE(r.has_value()) << toml << "\n" << (r ? std::string() : r.error());
    return r ? std::move(*r) : T{};
}

// The value of `v` in `toml`, read through `Box<T>`.
template <class T>
T read_v(std::string_view toml) {
    return expect_read<Box<T>>(toml).v;
}

// The array form's field order is part of the file formats. A row names a record (or a variant), the keys
// of its description in declaration order, and the keys in the order its Part gives.
struct OrderCase {
    std::string record;
    std::vector<std::string_view> keys;
    std::vector<std::string_view> part;
};

template <class L>
std::vector<std::string_view> keys_in(const L& fields) {
    const auto keys = keys_of(fields);
    return {keys.begin(), keys.end()};
}

// The keys of a record, in declaration order.
template <DescribedRecord T>
std::vector<std::string_view> record_keys() {
    return keys_in(description_of<T>.fields);
}

// The tag and the keys of each variant of a tagged type, in declaration order.
template <DescribedTagged T>
std::vector<std::pair<std::string_view, std::vector<std::string_view>>> variant_keys() {
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> out;
    for_each(description_of<T>.alternatives,
             [&](const auto& alt) { out.emplace_back(alt.tag, keys_in(alt.fields)); });
    return out;
}

inline void expect_orders(std::initializer_list<OrderCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.keys, c.part);
    }
}

}  // namespace kestrel::read::testing
