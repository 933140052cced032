#pragma once

// Rules records printed as the TOML that the converter writes of them, so that a failed comparison shows
// the fields that differ, and the check of a converter's result.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kestrel/import/convert/converted.hpp"

#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::pack {

template <class File, class Record>
void print_as_toml(const Record& record, std::ostream* os) {
    File file;
    if constexpr (requires { file.terrain; }) file.terrain = {record};
    if constexpr (requires { file.class_; }) file.class_ = {record};
    if constexpr (requires { file.strategy; }) file.strategy = {record};
    if constexpr (requires { file.item; }) file.item = {record};
    auto text = file.to_toml_string();
    *os << "\n" << (text ? *text : "unwritable: " + text.error());
}

inline void PrintTo(const TerrainDef& t, std::ostream* os) {
    print_as_toml<TerrainFile>(t, os);
}
inline void PrintTo(const ClassDef& c, std::ostream* os) {
    print_as_toml<ClassesFile>(c, os);
}
inline void PrintTo(const StrategyDef& s, std::ostream* os) {
    print_as_toml<StrategiesFile>(s, os);
}
inline void PrintTo(const ItemDef& i, std::ostream* os) {
    print_as_toml<ItemsFile>(i, os);
}
inline void PrintTo(const Learn& l, std::ostream* os) {
    *os << l.id << "@" << l.level;
}

}  // namespace kestrel::pack

namespace kestrel::import::testing {

// The records and notes of a conversion that succeeds, or its error when `error` is not empty.
template <class T>
void expect_conversion(const convert::ConvertResult<T>& result, const std::vector<T>& records,
                       const std::vector<std::string>& notes, const std::string& error) {
    if (!error.empty()) {
        EXPECT_EQ(result, std::unexpected(error));
        return;
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->records, records);
    EXPECT_EQ(result->notes, notes);
}

}  // namespace kestrel::import::testing
