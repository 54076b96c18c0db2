// Subcommands of the `tolvalite` tool register themselves here, one file (or folder) each.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace zk::tool {

// A subcommand's setup adds its CLI11 subcommand to the app and installs a callback that
// sets the process exit code through `exitCode`.
using CommandSetup = std::function<void(CLI::App& app, int& exitCode)>;

std::vector<CommandSetup>& commandRegistry();

struct CommandRegistration {
    explicit CommandRegistration(CommandSetup setup) {
        commandRegistry().push_back(std::move(setup));
    }
};

} // namespace zk::tool
