/*
 * Compares a rendered picture with a stored PNG and turns any difference into a test failure that
 * says where to look. matches_golden first decides between rewriting and comparing, then goes from
 * the cheapest check to the dearest: file present, decodable, same size, same pixels. The helpers
 * report through values and texts, so that a failed write becomes part of the message.
 */
#include "support/golden.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/core.h>

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// A variable that is unset or "0" means compare; a word such as "no" still counts as set and
// rewrites the golden.
bool updating() {
    const char* value = std::getenv("KESTREL_UPDATE_GOLDENS");
    return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns a note for success and failure alike, ready to be put into an assertion message.
std::string write_png(const fs::path& path, const platform::Image& image) {
    auto png = platform::encode_png(image);
    if (!png) return fmt::format("cannot encode {}: {}", path.string(), png.error());
    std::error_code error;
    // The error code keeps this call from throwing. A directory that could not be made shows up
    // below, when the stream fails.
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    if (!out) return fmt::format("cannot write {}", path.string());
    return fmt::format("wrote {}", path.string());
}

// Both pictures must have the same size, as the golden is read at the offsets of the actual one.
platform::Image diff_of(const platform::Image& actual, const platform::Image& golden) {
    platform::Image diff{actual.width, actual.height, actual.rgba};
    for (std::size_t i = 0; i + 3 < diff.rgba.size(); i += 4) {
        const bool same = std::equal(actual.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                                     actual.rgba.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                     golden.rgba.begin() + static_cast<std::ptrdiff_t>(i));
        if (same) {
            // A matching channel keeps a quarter of its value, 200 becoming 50, so the red pixels
            // stand out.
            for (std::size_t c = 0; c < 3; ++c)
                diff.rgba[i + c] = static_cast<std::uint8_t>(diff.rgba[i + c] / 4);
        } else {
            diff.rgba[i] = 255;
            diff.rgba[i + 1] = 0;
            diff.rgba[i + 2] = 0;
        }
        // Full opacity keeps a difference visible even where the actual pixel was transparent.
        diff.rgba[i + 3] = 255;
    }
    return diff;
}

}  // namespace

::testing::AssertionResult matches_golden(const platform::Image& actual, const std::string& name) {
    const fs::path golden_path = fs::path(KESTREL_TEST_DATA) / "golden" / (name + ".png");
    const fs::path out_dir = fs::path(KESTREL_TEST_OUTPUT);
    if (updating()) {
        const std::string note = write_png(golden_path, actual);
        std::printf("%s\n", note.c_str());
        return ::testing::AssertionSuccess();
    }
    const auto bytes = read_file(golden_path);
    if (!bytes) {
        return ::testing::AssertionFailure() << "no golden " << golden_path.string() << "; "
                                             << write_png(out_dir / (name + ".actual.png"), actual)
                                             << "; run with KESTREL_UPDATE_GOLDENS=1 to make it";
    }
    auto golden = platform::decode_image(*bytes);
    if (!golden) return ::testing::AssertionFailure() << golden_path.string() << ": " << golden.error();
    // This has to come before the pixel loop, which uses one offset for both buffers.
    if (golden->width != actual.width || golden->height != actual.height) {
        return ::testing::AssertionFailure()
               << name << ": size " << actual.width << "x" << actual.height << ", golden " << golden->width
               << "x" << golden->height << "; " << write_png(out_dir / (name + ".actual.png"), actual);
    }
    std::size_t differing = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
        if (!std::equal(actual.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                        actual.rgba.begin() + static_cast<std::ptrdiff_t>(i + 4),
                        golden->rgba.begin() + static_cast<std::ptrdiff_t>(i))) {
            ++differing;
            // Four bytes make a pixel, so i / 4 is its index in row order. In a picture 1440 wide,
            // index 1450 is reported below as (10, 1).
            if (!first) first = i / 4;
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name << ": " << differing << " pixels differ, the first at (" << *first % actual.width << ", "
           << *first / actual.width << "); " << write_png(out_dir / (name + ".actual.png"), actual) << "; "
           << write_png(out_dir / (name + ".diff.png"), diff_of(actual, *golden));
}

}  // namespace kestrel::test
