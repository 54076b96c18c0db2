/*
 * Checks which font files become fontconfig application fonts and under which names a face is then
 * found. Most tests fill a temporary folder with copies of one real font, register it and compare
 * the file names fontconfig reports with an expected set. The fixture resets the registration
 * before and after each test, because fontconfig's current configuration is shared by the whole
 * process. The path rule from a binary to its resources folder is tested without any files, and
 * the last test needs the widgets and a built bundle.
 */
#include "FontRegistration.h"
#include "FontAliases.h"
#include "FontRegistrationInternal.h"
#include "TempFolder.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <set>

#ifdef ZK_TEST_HAVE_WIDGETS
#include "Canvas.h"
#endif

namespace zk::ui {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

// A small real face to copy under other names.
const std::string kSampleFont = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Medium.otf";

// File names of fontconfig's application fonts.
std::multiset<std::string> applicationFonts() {
    // A multiset, so that a file registered twice shows up as two equal names.
    std::multiset<std::string> names;
    // The set belongs to the current configuration and must not be destroyed here. It can be null
    // when there are no application fonts, which the loop condition allows for.
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            names.insert(std::filesystem::path(reinterpret_cast<char*>(file)).filename().string());
    }
    return names;
}

class FontRegistration : public ::testing::Test {
protected:
    void SetUp() override { detail::resetFontRegistrationForTesting(); }
    void TearDown() override { detail::resetFontRegistrationForTesting(); }

    void copyFont(const std::string& to) { writeFile(to, readFile(kSampleFont)); }
};

TEST(BundleResourcesFolder, IsTwoFoldersUpFromTheExecutable) {
    using detail::bundleResourcesFolder;
    // The file name and the folder holding it are dropped and Resources is added to what remains.
    // For /a/x.so that leaves the root, giving /Resources; /x.so has no second folder to drop, so
    // the result is empty.
    EXPECT_EQ(bundleResourcesFolder("/b/T.component/Contents/x86_64-linux/TolvaLite.so"),
              "/b/T.component/Contents/Resources");
    EXPECT_EQ(bundleResourcesFolder("/a/x.so"), "/Resources");
    EXPECT_EQ(bundleResourcesFolder("/x.so"), "");
    EXPECT_EQ(bundleResourcesFolder(""), "");
}

TEST_F(FontRegistration, OnlyOtfAndTtfOfAnyCaseAndDamagedFilesAreSkipped) {
    // Stops early if the sample is empty: the copies would then be no fonts, and the final
    // comparison would fail without naming the cause.
    ASSERT_FALSE(readFile(kSampleFont).empty()) << kSampleFont << ": run scripts/deps.sh";
    TempFolder dir;
    copyFont(dir / "Face.OTF");
    copyFont(dir / "face.ttf");
    copyFont(dir / "face.woff");
    copyFont(dir / "face.otf.txt");
    writeFile(dir / "broken.ttf", "not a font at all");
    // Twelve bytes are just the header of an OpenType file, without the table directory it
    // announces.
    writeFile(dir / "truncated.otf", readFile(kSampleFont).substr(0, 12));
    writeFile(dir / "empty.ttf", "");
    // A folder with a font extension must be passed over too, so the name alone does not decide.
    std::filesystem::create_directories(dir / "folder.ttf");

    registerFontsIn(dir.path());
    EXPECT_EQ(applicationFonts(), (std::multiset<std::string>{"Face.OTF", "face.ttf"}));
}

TEST_F(FontRegistration, AFolderIsRegisteredOnce) {
    TempFolder dir;
    copyFont(dir / "one.otf");
    registerFontsIn(dir.path());
    // Added after the first registration, so two.otf would appear in the result if a later call
    // scanned the folder again. The trailing slash and the /./ are other spellings of the same
    // folder and must count as registered.
    copyFont(dir / "two.otf");
    registerFontsIn(dir.path());
    registerFontsIn(dir.path() + "/");
    registerFontsIn(dir.path() + "/./");
    EXPECT_EQ(applicationFonts(), (std::multiset<std::string>{"one.otf"}));
}

TEST_F(FontRegistration, BundleFontsComeFromTheFirstBundleOnly) {
    TempFolder dir;
    copyFont(dir / "A.component/Contents/Resources/a.otf");
    copyFont(dir / "B.component/Contents/Resources/b.otf");
    detail::registerBundleFontsOf(dir / "A.component/Contents/x86_64-linux/A.so");
    detail::registerBundleFontsOf(dir / "B.component/Contents/x86_64-linux/B.so");
    registerBundleFonts();
    EXPECT_EQ(applicationFonts(), (std::multiset<std::string>{"a.otf"}));
}

TEST_F(FontRegistration, BundleWithoutResourcesRegistersNothing) {
    TempFolder dir;
    // This font lies beside the binary and not in Resources, so it must not be picked up. The
    // second path below does not exist on disk at all.
    copyFont(dir / "C.component/Contents/x86_64-linux/c.otf");
    detail::registerBundleFontsOf(dir / "C.component/Contents/x86_64-linux/C.so");
    detail::registerBundleFontsOf(dir / "gone/Contents/x86_64-linux/C.so");
    EXPECT_TRUE(applicationFonts().empty());
}

#if defined(ZK_TEST_HAVE_WIDGETS) && defined(ZK_TEST_BUNDLE_DIR)
TEST_F(FontRegistration, ThePanelsFacesResolveToTheBundlesOwn) {
    const std::string resources = std::string(ZK_TEST_BUNDLE_DIR) + "/Contents/Resources";
    for (const char* licence : {"LeagueSpartan-LICENSE.txt", "Lato-LICENSE.txt"})
        EXPECT_NE(readFile(resources + "/" + licence).find("OFL"), std::string::npos) << licence;

    registerFontsIn(resources);
    const std::pair<const char*, const char*> expected[] = {
        {"Futura-Bold", "LeagueSpartan-Bold"},
        {"Futura-Medium", "LeagueSpartan-Medium"},
        {"AvenirNext-DemiBold", "Lato-Semibold"},
        {"AvenirNext-Medium", "Lato-Medium"},
    };
    // Comparing the counts makes the test fail when an alias is added without a line in the table
    // above.
    ASSERT_EQ(bundleFontAliases().size(), std::size(expected));
    for (const auto& [name, shipped] : expected) {
        SCOPED_TRACE(name);
        auto face = Font::findFace(name);
        ASSERT_TRUE(face);
        EXPECT_EQ(Font(face, 10).postscriptName(), shipped);

        // The face found under that name is the bundle's file.
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
        // FcFontList returns only fonts that carry the requested name, where FcFontMatch would
        // offer the nearest substitute, so a missing alias gives an empty list.
        FcFontSet* found = FcFontList(nullptr, pattern, objects);
        ASSERT_TRUE(found && found->nfont >= 1);
        FcChar8* file = nullptr;
        FcPatternGetString(found->fonts[0], FC_FILE, 0, &file);
        // The string behind file belongs to found, so it is used before found is destroyed. The
        // expected folder is resolved first, as links or dot segments in it would break the
        // comparison.
        EXPECT_EQ(std::filesystem::path(reinterpret_cast<char*>(file)).parent_path(),
                  std::filesystem::weakly_canonical(resources));
        FcFontSetDestroy(found);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    // Any other name still misses, so the canvas falls back to the system face.
    EXPECT_FALSE(Font::findFace("Futura-Heavy"));
}
#endif

} // namespace
} // namespace zk::ui
