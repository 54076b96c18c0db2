// The bundle's own fonts, made available to the editor's text for this process only.
#pragma once

#include <string>

namespace zk::ui {

// Once per process: registers every .otf/.ttf (extension compared case-insensitively) in the
// Resources folder of the bundle whose executable holds this code (found with dladdr:
// executable, its folder, then Contents/Resources) with fontconfig's application font set.
// Silent: a missing folder or a damaged file is skipped. The bundle's stand-in faces then also
// answer to the panel's PostScript names ("Futura-Bold" and so on, see FontAliases.h), so
// Font::findFace finds them; a name nothing answers to falls back as before. Main thread.
void registerBundleFonts();

// The same for a given Resources folder (tools that draw the panel of a bundle they opened).
// Registers each folder at most once per process. Main thread.
void registerFontsIn(const std::string& resourcesFolder);

} // namespace zk::ui
