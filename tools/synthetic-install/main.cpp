// Writes a synthetic install of the original game, the one the converter's tests build, into a folder:
//   kestrel-synthetic-install <out dir> [--edition tinderbox|saltmarsh] [--maps N]
// Every file of it is made here from the test writers of each format (nothing comes from the old game),
// so original mode can be tried without it: convert the folder with `kestrel-tools original pack`, or pick
// it on the game's original-data screen.

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/load/base_data.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/text/path.hpp"
#include "support/original_install.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: kestrel-synthetic-install <out dir> [--edition tinderbox|saltmarsh] [--maps N]\n"
    "  --edition   the edition the install is of (default tinderbox)\n"
    "  --maps N    the number of battle maps, 1 to 99 (default 16; the scenario fights on maps 0 to 15)\n";

int usage(std::string_view reason) {
    std::cerr << "kestrel-synthetic-install: " << reason << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Read wide on Windows, so that a Hangul out folder survives.
    const std::vector<std::string> args = kestrel::text::program_arguments(argc, argv);
    const std::size_t count = args.size();
    std::optional<fs::path> out;
    kestrel::import::testing::OriginalInstallSpec spec;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--edition" || arg == "--maps") {
            if (i + 1 == count) return usage(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            if (arg == "--edition") {
                if (value != "tinderbox" && value != "saltmarsh")
                    return usage("unknown edition `" + std::string(value) + "` (tinderbox or saltmarsh)");
                spec.big5 = value == "saltmarsh";
            } else {
                std::size_t maps = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), maps);
                if (ec != std::errc() || end != value.data() + value.size() || maps < 1 || maps > 99)
                    return usage("--maps takes a number from 1 to 99");
                spec.maps = maps;
            }
        } else if (arg.starts_with("-")) {
            return usage("unknown option " + std::string(arg));
        } else if (out) {
            return usage("one out folder only");
        } else {
            out = kestrel::text::path_from_utf8(arg);
        }
    }
    if (!out) return usage("the out folder is missing");

    const kestrel::load::PackFileReader reader = kestrel::load::disk_reader(KESTREL_BASE_PACK);
    auto base = kestrel::load::load_pack(reader);
    if (!base) {
        std::cerr << "cannot load the base pack " << KESTREL_BASE_PACK << ": " << base.error().display()
                  << "\n";
        return 1;
    }
    const kestrel::load::BaseGameData chain = kestrel::load::assemble_game_data(*base, "base", 255);
    const auto files = kestrel::import::testing::original_install_files(chain, spec);

    std::error_code ec;
    fs::create_directories(*out, ec);
    if (ec) {
        std::cerr << kestrel::text::path_text(*out) << ": " << ec.message() << "\n";
        return 1;
    }
    for (const auto& [name, bytes] : files) {
        const fs::path path = *out / name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::cerr << kestrel::text::path_text(path) << ": cannot be written\n";
            return 1;
        }
    }
    std::cout << "synthetic " << (spec.big5 ? "saltmarsh" : "tinderbox") << " install written to "
              << kestrel::text::path_text(*out) << " (" << files.size() << " files, " << spec.maps
              << " maps)\n";
    return 0;
}
