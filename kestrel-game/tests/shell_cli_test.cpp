/*
 * Feeds lists of arguments to parse_command_line and compares the whole CliOptions each time, so a
 * wrong message, directory or gallery flag fails the case that caused it.
 */
#include "kestrel/game/shell/cli.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel::game::shell {
namespace {
namespace KESTREL_UNITY_ID {

TEST(CommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        // Filled by position: messages, --data value, --original value, gallery flag.
        CliOptions expected;
    };
    // The word after --data is its value whatever it looks like, so "--data --gallery" names a
    // folder and leaves the flag false. A later value replaces an earlier one, but a trailing
    // --data without a value only adds a message and keeps the "a" before it.
    const Case cases[] = {
        {{}, {}},
        {{"--data", "packs/mod", "--original", "orig", "--gallery"}, {{}, "packs/mod", "orig", true}},
        {{"--data"}, {{"--data needs a directory argument"}, std::nullopt, std::nullopt, false}},
        {{"--original"}, {{"--original needs a directory argument"}, std::nullopt, std::nullopt, false}},
        {{"--data=a", "--data"}, {{"--data needs a directory argument"}, "a", std::nullopt, false}},
        {{"--data", "--gallery"}, {{}, "--gallery", std::nullopt, false}},
        {{"--data="}, {{}, "", std::nullopt, false}},
        {{"--original=", "--data=x=y"}, {{}, "x=y", "", false}},
        {{"--data=a", "--data", "b"}, {{}, "b", std::nullopt, false}},
        {{"--data", " spaced dir "}, {{}, " spaced dir ", std::nullopt, false}},
        {{"--gallery", "--gallery"}, {{}, std::nullopt, std::nullopt, true}},
        {{"-data", "x"},
         {{"unknown argument `-data` ignored", "unknown argument `x` ignored"}, {}, {}, false}},
        {{"--DATA", "d", "--gallery=yes", "--data", "ok"},
         {{"unknown argument `--DATA` ignored", "unknown argument `d` ignored",
           "unknown argument `--gallery=yes` ignored"},
          "ok",
          std::nullopt,
          false}},
    };
    for (const Case& c : cases) {
        std::string line;
        // Brackets keep the argument borders visible in a failure, as in "[--data][ spaced dir ]".
        for (const auto& a : c.args)
            line += "[" + a + "]";
        SCOPED_TRACE(line);
        EXPECT_EQ(parse_command_line(c.args), c.expected);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::shell
