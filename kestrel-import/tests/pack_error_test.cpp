/*
 * Pins the exact wording of ImportError. One table builds errors of several variants and compares
 * both text() and the fmt formatter with the same literal, so the two routes cannot drift apart. A
 * second test sends a failure of write_pack_toml through ImportError::io, the path by which a
 * refused `extends` becomes an import error.
 */
#include "kestrel/import/pack/error.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "kestrel/import/pack/pack_toml.hpp"

namespace kestrel::import::pack {
namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;

TEST(ImportError, EveryVariantsText) {
    // With id and name set, the message quotes both. The default-constructed identification
    // further down takes the other branch of the same variant and reports that no game files were
    // found.
    edition::EditionIdentification pc98;
    pc98.id = EditionId::copperline;
    pc98.name = "PC-98 disk image";
    struct Case {
        ImportError error;
        std::string text;
    };
    const Case cases[] = {
        {{ImportError::InstallUnreadable{{"/games/orig/ROSTR.Q9", "Permission denied"}}},
         "/games/orig/ROSTR.Q9: Permission denied"},
        {{ImportError::EditionNotSupported{pc98}},
         "PC-98 disk image (`copperline`) cannot be extracted yet; only the DOS/V editions (tinderbox, "
         "saltmarsh) "
         "are supported. Run `probe` and share the manifest to help add it."},
        {{ImportError::EditionNotSupported{{}}},
         "no files of the original game were found in this folder (VOL1.Q9I, FLDMAP.Q9, ...); give the "
         "folder "
         "the game is installed in"},
        {{ImportError::ForcedEditionNotExtractable{EditionId::copperline}},
         "--edition copperline is not extractable (use tinderbox or saltmarsh)"},
        {{ImportError::OutputOverlapsInstall{"/games/orig/out", "/games/orig"}},
         "the output folder /games/orig/out and the install /games/orig overlap (one lies inside the other); "
         "choose a separate folder (the install is never written to)"},
        {{ImportError::OutputNotEmpty{"/tmp/out"}},
         "the output folder /tmp/out is not empty and holds no previous run of the importer of the same kind "
         "(index.json of an extraction, original-pack.json of an original pack, or the "
         ".kestrel-import-partial "
         "of an interrupted one); choose an empty or new folder (a folder left by an interrupted run of an "
         "older "
         "version: delete it and run again)"},
        {ImportError::io("gfx/ui/orig_status", "encoder failed"), "gfx/ui/orig_status: encoder failed"},
    };
    for (const Case& c : cases) {
        // The expected text doubles as the label of the case, so a failure shows which row broke.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
    }
}

// The converter stops on an `extends` that pack.toml would refuse, naming that file.
TEST(ImportError, ARejectedExtendsReadsAsAnErrorOnPackToml) {
    // Only `extends` is set, so the refusal can come from nothing else. The literal holds a single
    // backslash, and the message repeats the value as given.
    PackTomlInput in;
    in.extends = "C:\\base";
    auto text = write_pack_toml(in);
    ASSERT_FALSE(text);
    EXPECT_EQ(ImportError::io("pack.toml", text.error()).text(),
              "pack.toml: `extends` must be a relative directory with `/` separators, got `C:\\base`");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
