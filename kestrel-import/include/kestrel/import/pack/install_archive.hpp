#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/report.hpp"

namespace kestrel::import::pack {

// Every entry of an archive, decoded, in directory order.
using ArchiveEntries = std::vector<std::vector<std::uint8_t>>;

// The archive's entries, or why they cannot be had: "{name} missing" when the install has no such
// file, "{name}: {LS11 error}" when the archive or one of its entries does not decode.
using InstallArchive = std::expected<ArchiveEntries, std::string>;

// Reads an LS11 archive of the install and decodes all of it. The file, once read, is recorded among
// the report's sources. Only a file that exists but cannot be read is a FileError.
[[nodiscard]] std::expected<InstallArchive, install::FileError> read_install_archive(
    const install::InstallFolder& install, std::string_view name, ImportReport& report);

}  // namespace kestrel::import::pack
