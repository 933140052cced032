#pragma once

// Original mode in one call: the player's install folder converted into the original-mode pack in
// memory, every part in a fixed order through one sink, with the manifest that records what each did.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "kestrel/import/convert/rules.hpp"
#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/maps/changed_cell.hpp"
#include "kestrel/import/maps/terrain_tileset.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::import::convert {

// Told the number of the stage just finished, 1 to 6, on the converting thread.
using ConversionProgressCallback = std::function<void(unsigned)>;

// What PRIME.EXE gave the parts, each the value or the text of why not ("PRIME.EXE missing" for all
// without the file).
struct PrimeExeBundle {
    maps::PaletteBankRead palettes;
    maps::SceneTablesRead scenes;
    maps::MapCellTablesRead cells;
    RulesTables rules;
};

// Looks the six up in PRIME.EXE once, in the order palette bank, map tables, map-cell tables, movement,
// class and strategy rules.
[[nodiscard]] PrimeExeBundle read_prime_exe(const std::optional<install::Bytes>& prime_exe);

// A finished conversion: its manifest and every file, by pack-relative path.
struct ConvertedInstall {
    pack::OriginalPackManifest manifest;
    pack::OutputFiles files;
};

// An install opened and identified, ready to convert.
struct PreparedInstall {
    install::InstallFolder folder;
    edition::EditionIdentification identification;
    std::uint8_t dos_edition = 0;  // 0 EUC-KR, 1 Big5
};

// Opens the install, identifies its edition (or takes the chain's choice), refuses an edition that is
// not converted, checks `extends` and that the files it reads stay within install_size_limit, all
// before anything is converted.
[[nodiscard]] std::expected<PreparedInstall, pack::ImportError> prepare_install(
    const std::filesystem::path& install, const load::BaseGameData& chain);

// Most bytes the files a conversion reads may come to together (the original's are a few megabytes),
// so that what is held while converting stays bounded too.
inline constexpr std::uint64_t install_size_limit = 134'217'728;

// The files of the install the conversion reads: its program and its data files.
[[nodiscard]] bool converter_reads(std::string_view upper_name);

// Runs `convert`, giving an error text instead of letting a failed allocation escape.
template <class Convert>
auto guarded_conversion(const std::filesystem::path& install, Convert&& convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            pack::ImportError::io(install.string(), "not enough memory to convert this install"));
    }
}

// prepare_install, then the conversion into a memory sink. On an error nothing written is kept.
[[nodiscard]] std::expected<ConvertedInstall, pack::ImportError> convert_install_in_memory(
    const std::filesystem::path& install, const load::BaseGameData& chain,
    const ConversionProgressCallback& progress);

// The parts in order into `sink`; the identification ends up in the manifest. `dos_edition` picks the
// install's text encoding (0 EUC-KR, 1 Big5).
[[nodiscard]] std::expected<pack::OriginalPackManifest, pack::ImportError> convert_original(
    const install::InstallFolder& install, edition::EditionIdentification identification,
    std::uint8_t dos_edition, const load::BaseGameData& chain, pack::OutputSink& sink,
    const ConversionProgressCallback& progress);

// Whether officers.toml is among the paths written.
[[nodiscard]] bool written_officers_file(const pack::OutputSink& sink);

}  // namespace kestrel::import::convert
