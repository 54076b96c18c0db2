#include "Command.h"
#include "Text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace zk::tool {
std::vector<CommandSetup>& commandRegistry() {
    static std::vector<CommandSetup> registry;
    return registry;
}

namespace {

// Usage errors exit with 2, as command-line tools conventionally do; failures of the work
// itself exit with 1 (or 128 + a signal).
constexpr int kUsageError = 2;

std::string commandList(const CLI::App& app) {
    std::string names;
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    for (size_t k = 0; k < commands.size(); ++k)
        names += (k == 0 ? "" : k + 1 == commands.size() ? " or " : ", ") + commands[k]->get_name();
    return names;
}

// One line on stderr for a command line that cannot be parsed: "tolvalite render: ..." when the
// error lies in a subcommand's arguments, "tolvalite: ..." when the command itself is wrong.
int reportUsageError(const CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
    std::string command;
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        if (word.empty() || word[0] == '-') continue;
        const auto named =
            app.get_subcommands([&](const CLI::App* sub) { return sub->check_name(word); });
        if (named.empty()) {
            std::fprintf(stderr, "tolvalite: unknown command '%s' (use %s; --help lists them)\n",
                         printable(word).c_str(), commandList(app).c_str());
            return kUsageError;
        }
        command = word;
        break;
    }
    std::string message = printable(e.what());
    if (command.empty() && message.find("ubcommand") != std::string::npos) {
        std::fprintf(stderr, "tolvalite: give a command: %s (--help lists them)\n",
                     commandList(app).c_str());
        return kUsageError;
    }
    if (!message.empty())
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    std::fprintf(stderr, "tolvalite%s%s: %s (--help shows the usage)\n", command.empty() ? "" : " ",
                 command.c_str(), message.c_str());
    return kUsageError;
}

} // namespace
} // namespace zk::tool

int main(int argc, char** argv) {
    CLI::App app{"tolvalite: the TolvaLite harmonics enhancer on Linux"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "tolvalite " ZK_VERSION, "Print the version and exit");
    int exitCode = 0;
    for (auto& setup : zk::tool::commandRegistry())
        setup(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        exitCode = app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        exitCode = app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        exitCode = app.exit(e);
    } catch (const CLI::ParseError& e) {
        return zk::tool::reportUsageError(app, argc, argv, e);
    }
    // What a command printed must have reached its reader: a full disk or a closed pipe
    // under stdout fails the command.
    std::cout.flush();
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        if (exitCode == 0)
            std::fprintf(stderr, "tolvalite: cannot write to standard output: %s\n",
                         std::strerror(errno != 0 ? errno : EIO));
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}
