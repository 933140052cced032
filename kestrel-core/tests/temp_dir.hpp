#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace kestrel::testing {

// A new empty folder under the system's temporary folder, made the same way on Linux and on Windows (which
// has no mkdtemp). The random part makes two test programs running at once pick different names.
inline std::filesystem::path make_temp_dir(std::string_view prefix) {
    std::random_device device;
    std::mt19937_64 random(
        (static_cast<std::uint64_t>(device()) << 32) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = base / fmt::format("{}-{:016x}", prefix, random());
        std::error_code error;
        if (std::filesystem::create_directory(dir, error)) return dir;
        if (error) throw std::runtime_error(fmt::format("cannot make {}: {}", dir.string(), error.message()));
    }
    throw std::runtime_error("no free temporary folder name");
}

}  // namespace kestrel::testing
