/*
 * Creates a randomly named folder under the system's temporary directory and puts files, folders
 * and links into it on request. The methods that add something go through place, which sets the
 * name under root_ and makes the parent folders, so no folder call is needed first. The destructor
 * deletes the whole tree, so returned paths are good only while the builder lives.
 */
#include "support/install_builder.hpp"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "kestrel/text/path.hpp"

namespace kestrel::import::testing {

InstallBuilder::InstallBuilder() {
    // A random name that is created, never one that already stands; the standard library alone, so that
    // it works on every system.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto name = "kestrel-install-" + std::to_string(random() % 1'000'000'000'000ULL);
        std::error_code error;
        // create_directory returns false without an error when the folder already exists, so true
        // means this builder made it. Any failure moves on to the next name.
        if (std::filesystem::create_directory(parent / name, error) && !error) {
            root_ = parent / name;
            return;
        }
    }
    throw std::runtime_error("InstallBuilder: cannot create a temporary folder");
}

InstallBuilder::~InstallBuilder() {
    // With an error code, a failed removal does not throw a filesystem_error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path InstallBuilder::place(std::string_view name) {
    // Built from the raw bytes on Linux, so that names which are not UTF-8 stay as they are; from UTF-8 on
    // Windows.
    const std::filesystem::path path = root_ / kestrel::text::path_from_utf8(name);
    std::filesystem::create_directories(path.parent_path());
    return path;
}

std::filesystem::path InstallBuilder::file(std::string_view name, std::span<const std::uint8_t> bytes) {
    const auto path = place(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's fail state, so this one check covers opening and
    // writing.
    if (!out) throw std::runtime_error("InstallBuilder: cannot write " + path.string());
    return path;
}

std::filesystem::path InstallBuilder::file(std::string_view name, std::string_view text) {
    return file(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::filesystem::path InstallBuilder::folder(std::string_view name) {
    const auto path = place(name);
    std::filesystem::create_directories(path);
    return path;
}

std::filesystem::path InstallBuilder::link(std::string_view name, std::string_view target) {
    const auto path = place(name);
    std::filesystem::create_symlink(std::filesystem::path(std::string(target)), path);
    return path;
}

std::filesystem::path InstallBuilder::sparse_file(std::string_view name, std::uintmax_t size) {
    const auto path = place(name);
    { std::ofstream out(path, std::ios::binary | std::ios::trunc); }
    // resize_file needs an existing file, which the closed stream above has just created or
    // emptied; growing it fills it with zeros.
    std::filesystem::resize_file(path, size);
    return path;
}

}  // namespace kestrel::import::testing
