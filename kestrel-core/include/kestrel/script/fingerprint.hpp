#pragma once

// The fingerprint of a compiled scene: whether a paused scene in a save still fits the pack's scene of
// the same id. Saves written by earlier runs keep their fingerprints, so the hashed text is fixed byte
// for byte and must never change shape.

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrel/script/compile.hpp"

namespace kestrel::script {

// The canonical text of the scene's commands and labels (not its id): compact JSON, the commands in
// order with their fields in declaration order, then the labels in byte order.
std::string canonical_scene_text(const CompiledScene& scene);

// 64-bit FNV-1a.
std::uint64_t fnv1a_64(std::string_view bytes);

// "v1:" and the canonical text's hash in 16 lowercase hexadecimal digits.
std::string serialize_scene_commands(const CompiledScene& scene);

}  // namespace kestrel::script
