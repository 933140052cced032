/*
 * Turns each kind of import error into the message shown to the user. The variant is visited with
 * one lambda per kind, each building its text from the fields that kind carries, so a new kind
 * needs a lambda here too.
 */
#include "kestrel/import/pack/error.hpp"

#include <fmt/format.h>

#include "overload.hpp"

namespace kestrel::import::pack {

// std::visit needs the same return type from every lambda, which is why the bare literal below is
// wrapped in std::string to match what fmt::format returns.
std::string ImportError::text() const {
    return std::visit(
        Overload{
            [](const InstallUnreadable& e) { return e.error.text(); },
            [](const EditionNotSupported& e) {
                // No edition at all: nothing of the game is there to share, so the folder is what is wrong.
                if (e.identification.id == edition::EditionId::unknown)
                    return std::string(
                        "no files of the original game were found in this folder (VOL1.Q9I, FLDMAP.Q9, ...); "
                        "give the folder the game is installed in");
                // Reached for an edition that was recognised but has no extraction; both its name
                // and its id are shown.
                return fmt::format(
                    "{} (`{}`) cannot be extracted yet; only the DOS/V editions (tinderbox, saltmarsh) are "
                    "supported. Run `probe` and share the manifest to help add it.",
                    e.identification.name, edition::id_text(e.identification.id));
            },
            [](const ForcedEditionNotExtractable& e) {
                // Names the edition the user asked for, not the one found in the folder.
                return fmt::format("--edition {} is not extractable (use tinderbox or saltmarsh)",
                                   edition::id_text(e.chosen));
            },
            [](const OutputOverlapsInstall& e) {
                return fmt::format(
                    "the output folder {} and the install {} overlap (one lies inside the other); choose a "
                    "separate folder (the install is never written to)",
                    e.output, e.install);
            },
            [](const OutputNotEmpty& e) {
                // The three file names are spelled out here, while the folder check works from
                // constants; a renamed file has to be changed in both places.
                return fmt::format(
                    "the output folder {} is not empty and holds no previous run of the importer of the same "
                    "kind ({} of an extraction, {} of an original pack, or the {} of an interrupted one); "
                    "choose an empty or new folder (a folder left by an interrupted run of an older version: "
                    "delete it and run again)",
                    e.output, "index.json", "original-pack.json", ".kestrel-import-partial");
            },
            [](const Io& e) { return fmt::format("{}: {}", e.path, e.message); },
        },
        value);
}

}  // namespace kestrel::import::pack
