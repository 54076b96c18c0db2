#include "Command.h"

#include <cstdio>

namespace zk::tool {
std::vector<CommandSetup>& commandRegistry() {
    static std::vector<CommandSetup> registry;
    return registry;
}
} // namespace zk::tool

int main(int argc, char** argv) {
    CLI::App app{"tolvalite: the TolvaLite harmonics enhancer on Linux"};
    app.require_subcommand(1);
    int exitCode = 0;
    for (auto& setup : zk::tool::commandRegistry()) setup(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return exitCode;
}
