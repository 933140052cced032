/*
 * Reads one named LS11 archive from the install folder and unpacks all its entries into memory.
 * Failures go to two levels: an error while reading is the outer error, while a missing file or a
 * broken archive is an InstallArchive that holds the reason as text, so the caller can tell the
 * two apart.
 */
#include "kestrel/import/pack/install_archive.hpp"

#include <utility>

#include <fmt/format.h>

#include "kestrel/import/ls11/archive.hpp"

namespace kestrel::import::pack {

std::expected<InstallArchive, install::FileError> read_install_archive(const install::InstallFolder& install,
                                                                       std::string_view name,
                                                                       ImportReport& report) {
    auto bytes = install.read_source(name, report.sources);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!*bytes) return InstallArchive(std::unexpected(fmt::format("{} missing", name)));

    const auto archive = ls11::Ls11Archive::parse(**bytes);
    if (!archive) return InstallArchive(std::unexpected(fmt::format("{}: {}", name, archive.error().text())));
    ArchiveEntries entries;
    entries.reserve(archive->size());
    for (std::size_t i = 0; i < archive->size(); ++i) {
        auto entry = archive->entry(i);
        // One bad entry rejects the whole archive, so a returned list is complete and its
        // positions match the archive's entry numbers.
        if (!entry) return InstallArchive(std::unexpected(fmt::format("{}: {}", name, entry.error().text())));
        entries.push_back(std::move(*entry));
    }
    return InstallArchive(std::move(entries));
}

}  // namespace kestrel::import::pack
