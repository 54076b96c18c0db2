// `tolvalite validate [BUNDLE]`: checks a component bundle against the host contract, one
// line per check; exits non-zero when any check fails.
#include "Command.h"
#include "validate/Checks.h"

#include <cstdio>

#ifndef ZK_DEFAULT_BUNDLE
#define ZK_DEFAULT_BUNDLE "TolvaLite.component"
#endif

namespace zk::validate {

int validateBundle(const std::string& path, std::FILE* out) {
    Report report(out);
    ZKBundleRef bundle = nullptr;
    const OSStatus opened = ZKBundleOpen(path.c_str(), &bundle);
    if (!report.check("open bundle " + path, opened == noErr, "0 (noErr)",
                      statusText(opened) + " (" + ZKBundleLastError() + ")")) {
        report.summary();
        return 1;
    }
    Context ctx{report, bundle, path};
    void (*const groups[])(Context&) = {checkOpenClose,      checkParameters, checkProperties,
                                        checkFormats,        checkInitialize, checkRender,
                                        checkRenderRefusals, checkBypass,     checkRenderNotify,
                                        checkState,          checkLifecycle};
    for (auto group : groups)
        group(ctx);
    ZKBundleClose(bundle);
    report.summary();
    return report.failed() == 0 ? 0 : 1;
}

namespace {

const tool::CommandRegistration registration([](CLI::App& app, int& exitCode) {
    auto* cmd =
        app.add_subcommand("validate", "check a component bundle against the host contract");
    auto path = std::make_shared<std::string>(ZK_DEFAULT_BUNDLE);
    cmd->add_option("bundle", *path, "the bundle folder (NAME.component)")->capture_default_str();
    cmd->callback([path, &exitCode] { exitCode = validateBundle(*path, stdout); });
});

} // namespace
} // namespace zk::validate
