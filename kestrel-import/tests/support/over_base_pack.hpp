#pragma once

// Test side: a converted pack laid over the repository's base pack, as the game mounts it (the base pack
// under base/, the converted files beside it, a pack.toml that extends it), loaded and checked.

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base_pack_fixture.hpp"
#include "kestrel/check/pack.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"

namespace kestrel::check {
inline void PrintTo(const Diagnostic& d, std::ostream* os) {
    *os << '[' << d.subject << "] " << d.message;
}
}  // namespace kestrel::check

namespace kestrel::import::testing {

// The files as the game mounts them: the base pack under base/, the converted files beside it.
inline load::MemoryFiles beside_base_pack(const pack::OutputFiles& converted) {
    static const load::MemoryFiles base = load::read_pack_directory(KESTREL_BASE_PACK);
    load::MemoryFiles files;
    for (const auto& [path, content] : base)
        files["base/" + path] = content;
    for (const auto& [path, content] : converted)
        files[path] = std::string(content.begin(), content.end());
    return files;
}

// The loaded pack, or the text of what stopped it (the pack.toml writer's or the loader's).
inline std::expected<load::LoadedPack, std::string> load_over_base_pack(const pack::OutputFiles& converted,
                                                                        pack::PackTomlInput manifest) {
    load::MemoryFiles files = beside_base_pack(converted);
    manifest.extends = "base";
    auto pack_toml = pack::write_pack_toml(manifest);
    if (!pack_toml) return std::unexpected(std::move(pack_toml).error());
    files["pack.toml"] = *pack_toml;
    auto loaded = load::load_pack(load::memory_reader(files));
    if (!loaded) return std::unexpected(loaded.error().display());
    return std::move(*loaded);
}

// A converted pack with its own pack.toml, which extends "base", loaded over the base pack.
inline std::expected<load::LoadedPack, std::string> load_converted_pack(const pack::OutputFiles& converted) {
    auto loaded = load::load_pack(load::memory_reader(beside_base_pack(converted)));
    if (!loaded) return std::unexpected(loaded.error().display());
    return std::move(*loaded);
}

// What the pack check finds wrong, warnings left out.
inline std::vector<check::Diagnostic> check_errors(const load::LoadedPack& pack) {
    std::vector<check::Diagnostic> errors;
    for (const auto& d : check::check_pack(pack))
        if (d.severity == check::Severity::Error) errors.push_back(d);
    return errors;
}

}  // namespace kestrel::import::testing
