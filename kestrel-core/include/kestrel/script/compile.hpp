#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/script/command.hpp"

namespace kestrel::script {

// One scene of a drama script.
struct CompiledScene {
    std::string id;
    // Never empty; the last command is always End.
    std::vector<SceneCommand> commands;
    // Each `@label` of the scene to the index of its Label command.
    std::map<std::string, std::uint64_t, std::less<>> labels;

    friend bool operator==(const CompiledScene&, const CompiledScene&) = default;
};

// Why a drama file did not compile: the first error met.
struct ScriptError {
    std::string file;        // as the caller passed it
    std::string message;     // the system's fixed text
    std::uint64_t line = 0;  // 1-based

    friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

// Compiles a whole drama file into its scenes, in the order of their `==`
// heads. Line ends may be LF or CRLF. A file fails as a whole: no scene of a
// failing text is returned.
[[nodiscard]] std::expected<std::vector<CompiledScene>, ScriptError> compile_drama(std::string_view file,
                                                                                   std::string_view source);

}  // namespace kestrel::script
