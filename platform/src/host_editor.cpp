// Opening a unit's editor: the editor property names a bundle and a view factory; the bundle's
// executable (found through its manifest) must define that name itself, as a record of the
// interface version we speak. The executable stays loaded, as every bundle does.
#include "host_runtime.h"
#include "zkplatform/AudioUnitView.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <vector>

using zk::platform::setLastError;

namespace {

// Stores the message for ZKAudioUnitEditorLastError and hands the status back, so an error path
// does both in one return statement.
OSStatus fail(OSStatus status, std::string message) {
    setLastError(std::move(message));
    return status;
}

// Null and text that cannot be converted both come back empty. For the factory name that ends in a
// refusal, since isIdentifier rejects an empty string.
std::string text(CFStringRef s) {
    if (s == nullptr) return {};
    // CFStringGetLength counts UTF-16 units, and one unit needs at most three bytes in UTF-8, so
    // four per unit plus the terminator has room to spare: a name of 10 units gets 41 bytes.
    std::vector<char> buffer(static_cast<size_t>(CFStringGetLength(s)) * 4 + 1);
    if (!CFStringGetCString(s, buffer.data(), static_cast<CFIndex>(buffer.size()),
                            kCFStringEncodingUTF8))
        return {};
    return buffer.data();
}

std::string path(CFURLRef url) {
    if (url == nullptr) return {};
    std::vector<UInt8> buffer(4096);
    // The `true` resolves a relative URL against its base. A path that does not fit the buffer
    // with its terminator fails here and comes back empty, which readEditorProperty reports as a
    // unit naming no bundle.
    if (!CFURLGetFileSystemRepresentation(url, true, buffer.data(),
                                          static_cast<CFIndex>(buffer.size())))
        return {};
    return reinterpret_cast<const char*>(buffer.data());
}

// Accepts only ASCII letters, digits and underscore, compared by range so that the locale has no
// say. A digit may not come first: "View2" and "_v" pass, "2View" fails at i = 0, and "My-View"
// fails at the hyphen.
bool isIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// The editor property: where the bundle is and what its factory is called.
OSStatus readEditorProperty(AudioUnit unit, std::string& bundle, std::string& factory) {
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof info;
    const OSStatus s = AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI,
                                            kAudioUnitScope_Global, 0, &info, &size);
    if (s != noErr)
        return fail(kZKEditorErr_NoViewFactory,
                    "the unit names no view factory (its editor property gives error " +
                        std::to_string(s) + ")");
    bundle = path(info.mCocoaAUViewBundleLocation);
    factory = text(info.mCocoaAUViewClass[0]);
    // The caller owns both references once the property is read. The strings are copied by now, so
    // releasing before the checks below keeps their early returns from leaking. CFRelease must not
    // be given null, hence the two tests.
    if (info.mCocoaAUViewBundleLocation) CFRelease(info.mCocoaAUViewBundleLocation);
    if (info.mCocoaAUViewClass[0]) CFRelease(info.mCocoaAUViewClass[0]);
    if (bundle.empty()) return fail(kZKEditorErr_NoViewFactory, "the unit names no editor bundle");
    if (!isIdentifier(factory))
        return fail(kZKEditorErr_NoViewFactory,
                    "the unit's view factory name \"" + factory + "\" is not a C identifier");
    return noErr;
}

// dlopens the executable the bundle's manifest names; `executable` is its path.
OSStatus openExecutable(const std::string& bundlePath, void*& image, std::string& executable) {
    zk::platform::BundleExecutable opened;
    std::string reason;
    if (const OSStatus s = zk::platform::openBundleExecutable(bundlePath, opened, reason);
        s != noErr)
        return fail(s, "cannot open the editor's bundle " + bundlePath + ": " + reason);
    // The results are written only on success; after a failure the caller's image and path keep
    // their old values.
    image = opened.image;
    executable = std::move(opened.path);
    return noErr;
}

// The factory record, only when the executable itself defines the name: dlsym on a handle
// also searches the libraries it depends on, and a name found there is not a view factory.
OSStatus findFactory(void* image, const std::string& executable, const std::string& name,
                     const ZKAudioUnitViewFactory*& factory) {
    dlerror();
    void* symbol = dlsym(image, name.c_str());
    Dl_info where{};
    link_map* self = nullptr;
    // dladdr names the object that holds the symbol's address and the link map names the one
    // behind the handle. Equal names mean the executable defines the symbol itself; a symbol found
    // in a dependency carries that library's name and is refused.
    const bool own = symbol != nullptr && dladdr(symbol, &where) != 0 &&
                     dlinfo(image, RTLD_DI_LINKMAP, &self) == 0 && self != nullptr &&
                     where.dli_fname != nullptr && self->l_name != nullptr &&
                     std::string(where.dli_fname) == self->l_name;
    if (!own)
        return fail(kZKEditorErr_FactoryMissing,
                    executable + ": no view factory \"" + name + "\" in the bundle");
    factory = static_cast<const ZKAudioUnitViewFactory*>(symbol);
    // The version is tested before the operations, because the layout of the rest of the record is
    // known only for version 0.
    if (factory->interfaceVersion != 0)
        return fail(kZKEditorErr_BadFactory,
                    "view factory \"" + name + "\" speaks interface version " +
                        std::to_string(factory->interfaceVersion) + ", not 0");
    // With every operation checked once here, the open and close calls can use the record without
    // testing its pointers again.
    if (!factory->uiViewForAudioUnit || !factory->setHost || !factory->attach || !factory->detach ||
        !factory->window || !factory->getSize || !factory->setScale || !factory->drawCount ||
        !factory->destroy)
        return fail(kZKEditorErr_BadFactory,
                    "view factory \"" + name + "\" lacks an operation of interface version 0");
    return noErr;
}

// Puts a failed attach into words. The display name is read from the environment, so with DISPLAY
// set to ":7" the message quotes ":7", while an unset and an empty variable read the same.
std::string attachFailure(OSStatus status) {
    switch (status) {
    case kZKViewErr_NoDisplay: {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            return "cannot open the X display (DISPLAY is not set)";
        return std::string("cannot open the X display \"") + display + "\"";
    }
    case kZKViewErr_BadParent:
        return "the parent window does not exist on the X display";
    case kZKViewErr_WindowFailed:
        return "the X server refused to make the editor's window";
    default:
        return "the view could not be shown (error " + std::to_string(status) + ")";
    }
}

} // namespace

extern "C" {

// Runs in a fixed order: read the property, load the executable, check the factory record, make
// the view, give it its host and then attach it. The first step to fail sets the message and ends
// the call, and *outEditor is filled only once everything has worked.
OSStatus ZKAudioUnitEditorOpen(AudioUnit unit, UInt64 parentWindow, const ZKAudioUnitViewHost* host,
                               ZKAudioUnitEditor* outEditor) {
    // Clears the message of an earlier call, so that a success does not leave an old error to be
    // read.
    setLastError("");
    if (outEditor == nullptr) return fail(paramErr, "no result pointer");
    *outEditor = {};
    // *outEditor is already empty here, so after this or a later failure ZKAudioUnitEditorClose
    // finds nothing to destroy.
    if (unit == nullptr) return fail(paramErr, "no unit");
    try {
        std::string bundlePath, name, executable;
        if (const OSStatus s = readEditorProperty(unit, bundlePath, name); s != noErr) return s;
        void* image = nullptr;
        if (const OSStatus s = openExecutable(bundlePath, image, executable); s != noErr) return s;
        const ZKAudioUnitViewFactory* factory = nullptr;
        if (const OSStatus s = findFactory(image, executable, name, factory); s != noErr) return s;

        ZKAudioUnitViewRef view = factory->uiViewForAudioUnit(unit, CGSize{0, 0});
        if (view == nullptr)
            return fail(kZKEditorErr_ViewFailed, "view factory \"" + name + "\" made no view");
        // The host is set before attaching, so the view already has it when it enters the parent
        // window.
        factory->setHost(view, host);
        // With kZKEditorNoWindow the view is made but not attached, and the open still succeeds.
        if (parentWindow != kZKEditorNoWindow) {
            const OSStatus shown = factory->attach(view, parentWindow);
            if (shown != noErr) {
                // The caller never receives this view, so it has to be destroyed here.
                factory->destroy(view);
                return fail(shown, attachFailure(shown));
            }
        }
        *outEditor = {factory, view};
        return noErr;
    } catch (const std::exception& e) {
        // An exception must not cross the C interface; its text becomes the message.
        return fail(memFullErr, e.what());
    }
}

// Does nothing for a null or empty editor. The struct is emptied after the view is destroyed, so
// closing the same struct twice is harmless, though a copy of it would still hold the old view.
void ZKAudioUnitEditorClose(ZKAudioUnitEditor* editor) {
    if (editor == nullptr || editor->factory == nullptr || editor->view == nullptr) return;
    editor->factory->destroy(editor->view);
    *editor = {};
}

const char* ZKAudioUnitEditorLastError(void) {
    return ZKBundleLastError();
}

} // extern "C"
