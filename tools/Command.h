// Subcommands of the `tolvalite` tool register themselves here, one file (or folder) each.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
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

// `--bundle PATH`, the component bundle a command loads; `bundle` holds the default.
inline void addBundleOption(CLI::App* cmd, std::string& bundle) {
    cmd->add_option("--bundle", bundle, "component bundle to load")
        ->type_name("PATH")
        ->capture_default_str();
}

} // namespace zk::tool
