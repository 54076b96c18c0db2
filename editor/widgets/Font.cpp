#include "FontFace.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

namespace zk::ui {

namespace {

FT_Library library() {
    // Lives for the whole process, like every face loaded from it.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

const cairo_user_data_key_t kFtFaceKey{};

void releaseFtFace(void* p) {
    FT_Done_Face(static_cast<FT_Face>(p));
}

std::shared_ptr<const Font::Face> loadFace(const char* file, int index) {
    FT_Library lib = library();
    if (!lib) return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(lib, file, index, &ft) != 0 || !ft) return nullptr;
    if (!FT_IS_SCALABLE(ft)) {
        FT_Done_Face(ft);
        return nullptr;
    }
    auto face = std::make_shared<Font::Face>();
    face->ft = ft;
    face->cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    if (cairo_font_face_set_user_data(face->cairo, &kFtFaceKey, ft, releaseFtFace) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face->cairo);
        face->cairo = nullptr;
        FT_Done_Face(ft);
        return nullptr;
    }
    const char* ps = FT_Get_Postscript_Name(ft);
    face->postscriptName = ps ? ps : "";
    face->unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    face->ascender = ft->ascender;
    face->descender = -static_cast<double>(ft->descender);
    return face;
}

// File and index of the first font the pattern's match yields; false when none.
bool patternFile(FcPattern* p, std::string& file, int& index) {
    FcChar8* f = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &f) != FcResultMatch || !f) return false;
    file = reinterpret_cast<const char*>(f);
    index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    return true;
}

int applicationFontCount() {
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    return set ? set->nfont : 0;
}

// The process-wide face table (see Font): by PostScript name, and the system faces by weight.
struct Cache {
    std::mutex mutex;
    struct Entry {
        std::shared_ptr<const Font::Face> face;
        int appFonts = 0; // application font count when a name was not found
    };
    std::map<std::string, Entry, std::less<>> byName;
    std::map<int, std::shared_ptr<const Font::Face>> system;
};

Cache& cache() {
    // Never destroyed: faces may be in use by surfaces that outlive static destruction.
    static Cache* c = new Cache;
    return *c;
}

} // namespace

Font::Face::~Face() {
    if (cairo) cairo_font_face_destroy(cairo);
}

uint32_t Font::Face::glyph(uint32_t codepoint) const {
    return FT_Get_Char_Index(ft, codepoint);
}

double Font::Face::advance(uint32_t glyphIndex) const {
    FT_Fixed adv = 0;
    if (FT_Get_Advance(ft, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv) != 0) return 0;
    return static_cast<double>(adv);
}

std::shared_ptr<const Font::Face> Font::findFace(std::string_view postscriptName) {
    if (postscriptName.empty()) return nullptr;
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (!FcInit()) return nullptr;
    const int appFonts = applicationFontCount();
    auto it = c.byName.find(postscriptName);
    // A name that was missing is looked up again once fonts have been registered since.
    if (it != c.byName.end() && (it->second.face || it->second.appFonts == appFonts))
        return it->second.face;

    std::string name(postscriptName);
    std::shared_ptr<const Face> face;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    if (FcFontSet* fs = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < fs->nfont && !face; ++i) {
            std::string file;
            int index = 0;
            if (patternFile(fs->fonts[i], file, index)) face = loadFace(file.c_str(), index);
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    c.byName[name] = {face, appFonts};
    return face;
}

std::shared_ptr<const Font::Face> Font::systemFace(int weight) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (auto it = c.system.find(weight); it != c.system.end()) return it->second;
    if (!FcInit()) return nullptr;
    std::shared_ptr<const Face> face;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pat, FC_WEIGHT, weight);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        std::string file;
        int index = 0;
        if (patternFile(match, file, index)) face = loadFace(file.c_str(), index);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    if (face) c.system[weight] = face;
    return face;
}

std::string Font::postscriptName() const {
    return face_ ? face_->postscriptName : std::string();
}

double Font::ascent() const {
    return face_ ? face_->ascender * size_ / face_->unitsPerEm : 0;
}

double Font::descent() const {
    return face_ ? face_->descender * size_ / face_->unitsPerEm : 0;
}

double Font::measure(std::string_view utf8, double kern) const {
    if (!face_) return 0;
    thread_local std::vector<uint32_t> cps;
    decodeUtf8(utf8, cps);
    double units = 0;
    for (uint32_t cp : cps)
        units += face_->advance(face_->glyph(cp));
    return units * size_ / face_->unitsPerEm + kern * static_cast<double>(cps.size());
}

void decodeUtf8(std::string_view s, std::vector<uint32_t>& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (c >> 6) == 2;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
}

} // namespace zk::ui
