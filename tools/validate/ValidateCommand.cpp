// `tolvalite validate [BUNDLE]`: checks a component bundle against the host contract, one
// line per check; exits non-zero when any check fails.
#include "Command.h"
#include "Interrupts.h"
#include "Text.h"
#include "host/BundleLocation.h"
#include "host/UnitHost.h"
#include "render/Numbers.h"
#include "validate/Checks.h"
#include "validate/Isolated.h"

#include <cstdio>
#include <optional>

namespace zk::validate {
namespace {

struct Group {
    const char* name;
    void (*run)(Context&);
};

constexpr Group kGroups[] = {
    {"open and close", checkOpenClose},
    {"parameter", checkParameters},
    {"property", checkProperties},
    {"stream format", checkFormats},
    {"initialisation", checkInitialize},
    {"render", checkRender},
    {"render refusal", checkRenderRefusals},
    {"bypass", checkBypass},
    {"render notification", checkRenderNotify},
    {"saved state", checkState},
    {"lifecycle", checkLifecycle},
};

// Exit status of a child whose bundle would not open.
constexpr int kNotOpened = 3;

// A plain decimal in range (no "nan", "inf" or exponents).
std::optional<double> groupSeconds(const std::string& text) {
    const auto value = render::parseDecimal(text);
    if (value && *value >= 0.1 && *value <= 86400) return value;
    return std::nullopt;
}

std::string openFailure(OSStatus status) {
    return statusText(status) + " (" + tool::printable(ZKBundleLastError()) + ")";
}

} // namespace

int validateBundle(const std::string& path, std::FILE* out, double groupSeconds) {
    try {
        tool::requireBundle(path);
    } catch (const tool::HostError& e) {
        std::fprintf(stderr, "tolvalite validate: %s\n", e.what());
        return 1;
    }
    endGroupsOnInterrupt();
    Report report(out);
    // Loading the executable is the first thing a broken bundle can crash.
    const int opened = runIsolated(
        report, out, "bundle loading",
        [&](Report& r) {
            ZKBundleRef bundle = nullptr;
            const OSStatus s = ZKBundleOpen(path.c_str(), &bundle);
            r.check("open bundle " + path, s == noErr, "0 (noErr)", openFailure(s));
            if (s != noErr) return kNotOpened;
            ZKBundleClose(bundle);
            return 0;
        },
        groupSeconds);
    if (opened == 0) {
        for (const Group& group : kGroups) {
            if (tool::interruptReceived() != 0) break;
            runIsolated(
                report, out, std::string(group.name),
                [&](Report& r) {
                    ZKBundleRef bundle = nullptr;
                    const OSStatus s = ZKBundleOpen(path.c_str(), &bundle);
                    if (s != noErr) {
                        r.fail(std::string(group.name) + " checks: open bundle " + path,
                               "0 (noErr)", openFailure(s));
                        return kNotOpened;
                    }
                    Context ctx{r, bundle, path};
                    group.run(ctx);
                    ZKBundleClose(bundle);
                    return 0;
                },
                groupSeconds);
        }
    }
    if (const int signo = tool::interruptReceived()) {
        std::fflush(out);
        std::fprintf(stderr, "tolvalite validate: interrupted\n");
        return 128 + signo;
    }
    report.summary();
    // A run in which nothing passed proves nothing, even with no failure counted.
    return report.failed() == 0 && report.passed() > 0 ? 0 : 1;
}

namespace {

const tool::CommandRegistration registration([](CLI::App& app, int& exitCode) {
    auto* cmd =
        app.add_subcommand("validate", "check a component bundle against the host contract");
    auto path = std::make_shared<std::string>(tool::defaultBundle().path);
    cmd->add_option("bundle", *path, "the bundle folder (NAME.component)")->capture_default_str();
    auto seconds = std::make_shared<std::string>(number(kGroupSeconds));
    cmd->add_option("--group-timeout", *seconds,
                    "seconds a group of checks may run before it is ended and fails")
        ->type_name("SECONDS")
        ->check([](const std::string& text) {
            return groupSeconds(text) ? std::string()
                                      : "wants a number of seconds from 0.1 to 86400, got '" +
                                            tool::printable(text) + "'";
        })
        ->capture_default_str();
    cmd->callback([path, seconds, &exitCode] {
        exitCode = validateBundle(*path, stdout, groupSeconds(*seconds).value_or(kGroupSeconds));
    });
});

} // namespace
} // namespace zk::validate
