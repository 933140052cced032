#include <unistd.h>
#include <csignal>

#include <iostream>
#include <string>
#include <vector>

#include "kestrel/text/path.hpp"
#include "tools_cli.hpp"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past the file size limit then fails with its reason, and the run ends as any failed run.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::vector<std::string> args = kestrel::text::program_arguments(argc, argv);
    const kestrel::tools::ToolContext context{std::cout, std::cerr, kestrel::tools::default_base_pack(),
                                              isatty(STDERR_FILENO) == 1};
    const int code = kestrel::tools::run_tools(args, context);
    std::cout.flush();
    return code;
}
