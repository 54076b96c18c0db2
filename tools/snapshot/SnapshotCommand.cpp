// `tolvalite snapshot`: pictures of the editor. `--sheet OUT.png` draws the review sheet of
// every renderer; `--scale K` sets the pixels per point (default 1, up to 8).
#include "Command.h"
#include "Sheet.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace zk::tool {
namespace {

struct SnapshotOptions {
    std::string sheet;
    double scale = 1;
};

const CommandRegistration registration{[](CLI::App& app, int& exitCode) {
    auto opts = std::make_shared<SnapshotOptions>();
    CLI::App* cmd = app.add_subcommand("snapshot", "Draw the editor's renderers to a PNG file");
    cmd->add_option("--sheet", opts->sheet, "Write the sheet of every renderer to this PNG")
        ->required();
    cmd->add_option("--scale", opts->scale, "Pixels per point (0.25 to 8)");
    cmd->callback([opts, &exitCode] {
        if (!(opts->scale >= 0.25 && opts->scale <= 8)) {
            std::fprintf(stderr, "snapshot: --scale must lie between 0.25 and 8\n");
            exitCode = 2;
            return;
        }
        std::string error;
        if (!sheet::renderSheet(opts->sheet, opts->scale, error)) {
            std::fprintf(stderr, "snapshot: %s\n", error.c_str());
            exitCode = 1;
            return;
        }
        exitCode = 0;
    });
}};

} // namespace
} // namespace zk::tool
