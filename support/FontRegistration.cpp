#include "FontRegistration.h"

#include "FontAliases.h"
#include "FontRegistrationInternal.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <vector>

namespace zk::ui {

namespace {

namespace fs = std::filesystem;

// Process-wide, main thread only.
bool bundleDone = false;

std::set<std::string>& registeredFolders() {
    static std::set<std::string> folders;
    return folders;
}

bool isFontFile(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".otf" || ext == ".ttf";
}

// The folder's direct entries with a font extension, in name order so that which of two faces
// of the same name wins does not depend on the file system.
std::vector<std::string> fontFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (isFontFile(it->path())) files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

namespace detail {

std::string bundleResourcesFolder(std::string_view imagePath) {
    std::error_code ec;
    const fs::path image = fs::absolute(fs::path(imagePath), ec);
    if (ec || imagePath.empty()) return {};
    const fs::path folder = image.parent_path();
    if (folder == image.root_path()) return {};
    return (folder.parent_path() / "Resources").string();
}

void registerBundleFontsOf(std::string_view imagePath) {
    if (bundleDone) return;
    bundleDone = true;
    const std::string resources = bundleResourcesFolder(imagePath);
    if (!resources.empty()) registerFontsIn(resources);
}

void resetFontRegistrationForTesting() {
    bundleDone = false;
    registeredFolders().clear();
    FcConfigAppFontClear(nullptr);
}

} // namespace detail

void registerBundleFonts() {
    if (bundleDone) return;
    // The image holding this code is the plug-in, whatever the host process's own file is.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&registerBundleFonts), &info) == 0 ||
        !info.dli_fname || !info.dli_fname[0]) {
        bundleDone = true;
        return;
    }
    detail::registerBundleFontsOf(info.dli_fname);
}

void registerFontsIn(const std::string& resourcesFolder) {
    try {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(resourcesFolder, ec);
        const std::string key = ec ? resourcesFolder : canonical.string();
        if (!registeredFolders().insert(key).second) return;
        const std::vector<std::string> files = fontFilesIn(key);
        if (files.empty() || !FcInit()) return;
        installBundleFontAliases();
        // A damaged file or one already known is refused by fontconfig; nothing to report.
        for (const std::string& file : files)
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    } catch (...) {
        // Out of memory while listing: the faces fall back as any missing face does.
    }
}

} // namespace zk::ui
