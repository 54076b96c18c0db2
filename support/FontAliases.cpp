/*
 * Lets fonts be found under names they do not carry, by turning a fixed alias table into
 * fontconfig scan rules and loading them into the current configuration. The rules act when a font
 * is scanned, so they must be installed before the shipped faces are added.
 */
#include "FontAliases.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <string>

namespace zk::ui {

namespace {

// Geometric faces for the theme's defaults, a humanist sans for the panel's own.
constexpr std::array kAliases{
    FontAlias{"Futura-Bold", "LeagueSpartan-Bold"},
    FontAlias{"Futura-Medium", "LeagueSpartan-Medium"},
    FontAlias{"AvenirNext-DemiBold", "Lato-Semibold"},
    FontAlias{"AvenirNext-Medium", "Lato-Medium"},
};

std::string scanRules() {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
        "\n<fontconfig>\n";
    for (const FontAlias& a : kAliases) {
        xml += "<match target=\"scan\"><test name=\"postscriptname\"><string>";
        xml += a.shipped;
        // Appending keeps the face's own PostScript name first, so it still answers to that too.
        xml += "</string></test><edit name=\"postscriptname\" mode=\"append\"><string>";
        xml += a.name;
        xml += "</string></edit></match>\n";
    }
    return xml + "</fontconfig>\n";
}

} // namespace

std::span<const FontAlias> bundleFontAliases() {
    return kAliases;
}

void installBundleFontAliases() {
    static bool done = false;
    if (done) return;
    // Set before FcInit, so a failed start is not tried again.
    done = true;
    if (!FcInit()) return;
    const std::string xml = scanRules();
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                   reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
}

} // namespace zk::ui
