#pragma once

// The error that ends a conversion: the converter returns it instead of a pack, and the game shows its
// text.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/install/folder.hpp"

namespace kestrel::import::pack {

struct ImportError {
    // The install folder cannot be opened, or one of its files exists but cannot be read.
    struct InstallUnreadable {
        install::FileError error;
        friend bool operator==(const InstallUnreadable&, const InstallUnreadable&) = default;
    };
    // The identified edition is not one the converter extracts.
    struct EditionNotSupported {
        edition::EditionIdentification identification;
        friend bool operator==(const EditionNotSupported&, const EditionNotSupported&) = default;
    };
    // The user chose an edition that is not extracted.
    struct ForcedEditionNotExtractable {
        edition::EditionId chosen = edition::EditionId::unknown;
        friend bool operator==(const ForcedEditionNotExtractable&,
                               const ForcedEditionNotExtractable&) = default;
    };
    // Folder output only: the output folder and the install lie one inside the other.
    struct OutputOverlapsInstall {
        std::string output;
        std::string install;
        friend bool operator==(const OutputOverlapsInstall&, const OutputOverlapsInstall&) = default;
    };
    // Folder output only: the output folder holds something other than an earlier run.
    struct OutputNotEmpty {
        std::string output;
        friend bool operator==(const OutputNotEmpty&, const OutputNotEmpty&) = default;
    };
    // A file could not be written or made.
    struct Io {
        std::string path;
        std::string message;
        friend bool operator==(const Io&, const Io&) = default;
    };

    std::variant<InstallUnreadable, EditionNotSupported, ForcedEditionNotExtractable, OutputOverlapsInstall,
                 OutputNotEmpty, Io>
        value;

    [[nodiscard]] static ImportError io(std::string path, std::string message) {
        return {Io{std::move(path), std::move(message)}};
    }

    // The text the player is shown.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const ImportError&, const ImportError&) = default;
};

}  // namespace kestrel::import::pack

// An ImportError formats as its text.
template <>
struct fmt::formatter<kestrel::import::pack::ImportError> : fmt::formatter<std::string_view> {
    auto format(const kestrel::import::pack::ImportError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.text(), ctx);
    }
};
