// The groups of checks `tolvalite validate` runs, in order. Each opens the instances it needs
// through the runtime, as a host would, and reports every check on its own line.
#pragma once

#include "validate/Report.h"
#include "zkplatform/AudioUnitHost.h"

#include <string>

namespace zk::validate {

struct Context {
    Report& report;
    ZKBundleRef bundle;
    std::string bundlePath;
};

void checkOpenClose(Context& ctx);
void checkParameters(Context& ctx);
void checkProperties(Context& ctx);
void checkFormats(Context& ctx);
void checkInitialize(Context& ctx);
void checkRender(Context& ctx);
void checkRenderRefusals(Context& ctx);
void checkBypass(Context& ctx);
void checkRenderNotify(Context& ctx);
void checkState(Context& ctx);
void checkLifecycle(Context& ctx);

// Runs every group against the bundle at `path`, each within `groupSeconds`; returns the
// process exit code.
int validateBundle(const std::string& path, std::FILE* out, double groupSeconds);

} // namespace zk::validate
