#include "support/install_builder.hpp"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "kestrel/text/path.hpp"
#include "temp_dir.hpp"

namespace kestrel::import::testing {

InstallBuilder::InstallBuilder() : root_(kestrel::testing::make_temp_dir("kestrel-install")) {}

InstallBuilder::~InstallBuilder() {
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
    std::filesystem::resize_file(path, size);
    return path;
}

}  // namespace kestrel::import::testing
