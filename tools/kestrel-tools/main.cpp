/*
 * Hands the command line to run_tools with the standard streams, the default base pack and
 * progress lines only when stderr is a terminal, then returns its code.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "kestrel/text/path.hpp"
#include "tools_cli.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args = kestrel::text::program_arguments(argc, argv);
    const kestrel::tools::ToolContext context{std::cout, std::cerr, kestrel::tools::default_base_pack(),
                                              isatty(STDERR_FILENO) == 1};
    const int code = kestrel::tools::run_tools(args, context);
    std::cout.flush();
    return code;
}
