#include <fmt/core.h>

#include "kestrel/import/version.hpp"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    fmt::print("Kestrel {}\n", kestrel::import::converter_version());
    return 0;
}
