// Pieces of the font registration that tests reach directly. Not part of the product surface.
#pragma once

#include <string>
#include <string_view>

namespace zk::ui::detail {

// The Resources folder of the bundle whose executable is `imagePath`: the executable's name and
// its folder removed, "Resources" appended (…/Contents/x86_64-linux/TolvaLite.so ->
// …/Contents/Resources). "" when the path has no such folders.
std::string bundleResourcesFolder(std::string_view imagePath);

// registerBundleFonts() for the image at `imagePath` instead of the one holding this code,
// under the same once-per-process flag.
void registerBundleFontsOf(std::string_view imagePath);

// Forgets which folders and bundles were registered and clears fontconfig's application fonts.
void resetFontRegistrationForTesting();

} // namespace zk::ui::detail
