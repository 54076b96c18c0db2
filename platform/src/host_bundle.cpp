// Opening a component bundle: read and check the manifest, dlopen the executable, find the
// factory. The executable is never unloaded: work it queued on the main queue, or threads it
// started, may still point into its code after the last instance is gone.
#include "host_elf.h"
#include "host_manifest.h"
#include "host_runtime.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zk::platform {
namespace {

// Turns a bundle folder, or a factory handed in directly, into a reference-counted ZKBundle.
// ZKBundleOpen clears the error text, lets openBundleExecutable check the folder, manifest and
// executable before loading it, then looks up the factory by the name in the manifest and fills
// the record. ZKBundleCreateInProcess fills the same record without touching the disk. Failures
// return a status and leave their message in this per-thread string, so threads do not overwrite
// each other's.
thread_local std::string lastError;

constexpr std::uintmax_t kMaxManifestBytes = 64 * 1024;

OSStatus fail(OSStatus status, std::string message) {
    setLastError(std::move(message));
    return status;
}

} // namespace

// Writes `out` only on success and `reason` only on refusal, and leaves the thread's last error to
// the caller. File-system queries report through `ec`, but building paths and strings can still
// throw.
OSStatus openBundleExecutable(const std::string& bundlePath, BundleExecutable& out,
                              std::string& reason) {
    const auto refuse = [&reason](OSStatus status, std::string why) {
        reason = std::move(why);
        return status;
    };
    std::error_code ec;
    const fs::path root(bundlePath);
    if (!fs::is_directory(root, ec))
        return refuse(kZKBundleErr_NotFound, bundlePath + ": not a folder");
    const fs::path manifestPath = root / "Contents" / "Resources" / "manifest.json";
    if (!fs::is_regular_file(manifestPath, ec))
        return refuse(kZKBundleErr_NotFound, manifestPath.string() + ": no manifest");
    // The size is checked before the contents are read, so an oversized file is never pulled into
    // memory. Exactly 65536 bytes still passes.
    const auto size = fs::file_size(manifestPath, ec);
    if (ec || size > kMaxManifestBytes)
        return refuse(kZKBundleErr_BadManifest,
                      manifestPath.string() + ": unreadable or too large");
    std::ifstream in(manifestPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof())
        return refuse(kZKBundleErr_BadManifest, manifestPath.string() + ": unreadable");

    std::string error;
    auto manifest = parseManifest(text.str(), error);
    if (!manifest) return refuse(kZKBundleErr_BadManifest, manifestPath.string() + ": " + error);

    const fs::path executable = root / "Contents" / "x86_64-linux" / manifest->executable;
    if (!fs::is_regular_file(executable, ec))
        return refuse(kZKBundleErr_NotFound, executable.string() + ": no executable");
    // The loader would map a file cut short past its end and crash on the first missing page.
    if (const std::string problem = elfProblem(executable); !problem.empty())
        return refuse(kZKBundleErr_LoadFailed, executable.string() + ": " + problem);
    // RTLD_NOW makes an unresolved symbol fail here instead of in a later call into the plug-in.
    // RTLD_LOCAL keeps the bundle's symbols out of the global scope, so two bundles may export the
    // same factory name.
    void* image = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!image) {
        // dlerror may return null, which must not be added to a std::string.
        const char* why = dlerror();
        return refuse(kZKBundleErr_LoadFailed, std::string("dlopen failed: ") + (why ? why : "?"));
    }
    out = {image, std::move(*manifest), executable.string()};
    return noErr;
}

void setLastError(std::string message) {
    lastError = std::move(message);
}

void retainBundle(ZKBundle* bundle) {
    bundle->refs.fetch_add(1, std::memory_order_relaxed);
}

// The record does not hold the dlopen handle, so deleting it leaves the code mapped. Like
// retainBundle, this needs a non-null bundle.
void releaseBundle(ZKBundle* bundle) {
    if (bundle->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete bundle;
}

} // namespace zk::platform

using namespace zk::platform;

extern "C" {

OSStatus ZKBundleOpen(const char* bundlePath, ZKBundleRef* outBundle) {
    // Cleared first, so after a successful call the thread sees an empty message and not an older
    // failure.
    setLastError("");
    if (!bundlePath || !outBundle) return fail(paramErr, "no bundle path or no result pointer");
    *outBundle = nullptr;
    // Path, string and record allocations can throw, and the caller is on the far side of a C
    // interface.
    try {
        BundleExecutable opened;
        std::string reason;
        if (const OSStatus s = openBundleExecutable(bundlePath, opened, reason); s != noErr)
            return fail(s, reason);
        const Manifest& manifest = opened.manifest;
        dlerror();
        void* symbol = dlsym(opened.image, manifest.factory.c_str());
        if (!symbol)
            return fail(kZKBundleErr_NoFactory,
                        opened.path + ": no factory symbol \"" + manifest.factory + "\"");

        auto* bundle = new ZKBundle;
        bundle->path = bundlePath;
        bundle->name = manifest.name;
        bundle->description = manifest.description;
        bundle->version = manifest.version;
        // dlsym knows only a name, so nothing checks the signature; the exported function has to
        // match the factory type.
        bundle->factory = reinterpret_cast<AudioComponentFactoryFunction>(symbol);
        *outBundle = bundle;
        return noErr;
    } catch (const std::exception& e) {
        return fail(memFullErr, e.what());
    }
}

OSStatus ZKBundleCreateInProcess(const AudioComponentDescription* description, const char* name,
                                 UInt32 version, AudioComponentFactoryFunction factory,
                                 ZKBundleRef* outBundle) {
    setLastError("");
    // Cleared before the other arguments are checked, so the caller's handle is null after any
    // refusal that follows.
    if (outBundle) *outBundle = nullptr;
    if (!description || !name || !*name || !factory || !outBundle)
        return fail(paramErr, "no description, name, factory or result pointer");
    try {
        auto* bundle = new ZKBundle;
        bundle->name = name;
        // The description is copied, so the caller's structure need not outlive the call.
        bundle->description = *description;
        bundle->version = version;
        bundle->factory = factory;
        *outBundle = bundle;
        return noErr;
    } catch (const std::exception& e) {
        return fail(memFullErr, e.what());
    }
}

// Gives up one reference; the record stays while others hold it.
void ZKBundleClose(ZKBundleRef bundle) {
    if (bundle) releaseBundle(bundle);
}

// Points into the record, so the caller must keep a reference while using it.
const AudioComponentDescription* ZKBundleGetDescription(ZKBundleRef bundle) {
    return bundle ? &bundle->description : nullptr;
}

const char* ZKBundleGetName(ZKBundleRef bundle) {
    return bundle ? bundle->name.c_str() : nullptr;
}

UInt32 ZKBundleGetVersion(ZKBundleRef bundle) {
    return bundle ? bundle->version : 0;
}

// Never null. The pointer can become invalid at the next call on this thread that sets or clears
// the message.
const char* ZKBundleLastError(void) {
    return lastError.c_str();
}

} // extern "C"
