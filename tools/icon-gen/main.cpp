// kestrel-icon-gen OUT: writes the program icon of kestrel.exe as an .ico file. The Windows build compiles it
// for the machine that builds and runs it there, so the resource holds the very picture the window shows.
#include <cstdio>
#include <vector>

#include "kestrel/game/shell/window.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrel-icon-gen OUT.ico\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = kestrel::game::shell::program_icon_file();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
