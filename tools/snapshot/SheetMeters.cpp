// Sheet sections of the VU meter (every bezel and dial, both laws, the title options) and of
// the tube window at several glow levels.
#include "Primitives.h"
#include "Sheet.h"
#include "TubeWindow.h"
#include "VUMeter.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zk::tool::sheet {
namespace {

using namespace zk::ui;

constexpr CGSize kPanelMeter{126, 66}; // the panel's meter rectangle

// Zero has its own format because %+g would print it as +0. The other levels carry their sign, as
// in "+3 dB" and "-20 dB". The zero format has no conversion, so the extra argument is ignored.
std::string levelText(float db) {
    char buf[24];
    std::snprintf(buf, sizeof buf, db == 0 ? "0 dB" : "%+g dB", static_cast<double>(db));
    return buf;
}

// A meter `zoom` times the panel's size, centred in the cell (the meter scales with its
// rectangle's height).
Painter meter(VUStyle style, float db, double zoom = 1.5) {
    // The closure owns its copy of the style, so a factory may change or drop its own afterwards.
    // At zoom 1.5 the meter is 189 by 99, which leaves 12.5 points at the sides and 10.5 above and
    // below in kCell; a larger zoom needs a larger cell, or the card's clip cuts the meter.
    return [style = std::move(style), db, zoom](CGRect box) {
        const double w = kPanelMeter.width * zoom, h = kPanelMeter.height * zoom;
        drawVU(CGRectMake(CGRectGetMidX(box) - w / 2, CGRectGetMidY(box) - h / 2, w, h), db, style);
    };
}

const CGSize kPanelCell{150, 84};
const CGSize kCell{214, 120};
// Indexed by the bezel number itself, as kDials is by the face number. A number added to the loops
// below needs a name at the same index, or the caption reads past the array.
const char* const kBezels[] = {"plain", "chrome", "dark", "amber", "shield"};
const char* const kDials[] = {"cream", "white", "green", "amber", "blue", "black", "red", "navy"};

const SectionRegistration panelMeter{
    60, [] {
        Section s{"VU meter as on the panel, actual size (dark bezel, black dial, VU law)"};
        // The levels beyond the ends, +6 and -40, get the "(pinned)" note; -20 and +3 lie exactly
        // on the limits and do not.
        for (float db : {-20.0f, -7.0f, 0.0f, 3.0f, 6.0f, -40.0f})
            s.add(levelText(db) + (db > 3 || db < -20 ? " (pinned)" : ""), kCell,
                  meter(VUStyle{}, db));
        return s;
    }};

const SectionRegistration bezels{
    61, [] {
        Section s{"VU meter bezels at -20, 0 and +3 dB (1.5 \xC3\x97 the panel's size)"};
        // Looked up by bezel number, not by position in the loop: bezel 2 takes dial 5, the black
        // one, although it comes second.
        const int32_t dialOf[] = {0, 1, 5, 3, 4}; // a fitting dial for each frame
        for (int32_t bezel : {1, 2, 3, 4, 0}) {
            s.breakRow();
            for (float db : {-20.0f, 0.0f, 3.0f}) {
                VUStyle st;
                st.bezel = bezel;
                st.face = dialOf[bezel];
                s.add(std::string("bezel ") + std::to_string(bezel) + " " + kBezels[bezel] +
                          " \xC2\xB7 " + levelText(db),
                      kCell, meter(st, db));
            }
        }
        return s;
    }};

const SectionRegistration dials{
    62, [] {
        Section s{
            "VU meter dials at -20, 0 and +3 dB; the same dial in the shield frame (1.5 \xC3\x97)"};
        // Four cards fill a row here: each is 230 points wide, so four with their gaps take 950 of
        // the 1184 points available and a fifth would need 1190. Another level in this loop would
        // push the shield card onto a row of its own.
        for (int32_t face : {1, 2, 3, 4, 5, 6, 7, 0}) {
            s.breakRow();
            for (float db : {-20.0f, 0.0f, 3.0f}) {
                VUStyle st;
                st.face = face;
                s.add(std::string("dial ") + std::to_string(face) + " " + kDials[face] +
                          " \xC2\xB7 " + levelText(db),
                      kCell, meter(st, db));
            }
            // A fresh style, so the shield card differs from the 0 dB card in this row by its
            // bezel alone.
            VUStyle shield;
            shield.face = face;
            shield.bezel = 4;
            s.add(std::string("dial ") + std::to_string(face) + " \xC2\xB7 shield \xC2\xB7 0 dB",
                  kCell, meter(shield, 0));
        }
        return s;
    }};

// Five cards do not fit across the sheet, so the +3 dB card wraps to a second row. It shows a
// level above the range named in the title.
const SectionRegistration dbLaw{63, [] {
                                    Section s{"VU meter, dB-linear law over -20 to 0 dB"};
                                    for (float db : {-20.0f, -10.0f, -3.0f, 0.0f, 3.0f}) {
                                        VUStyle st;
                                        st.dbScale = true;
                                        st.face = 1;
                                        st.bezel = 1;
                                        s.add(levelText(db), kCell, meter(st, db));
                                    }
                                    return s;
                                }};

// Every variant starts from a default VUStyle and is drawn at -3 dB, so differences between cards
// come from the fields set here.
const SectionRegistration titles{
    64, [] {
        Section s{"VU meter title and needle options"};
        VUStyle boxed;
        boxed.boxedTitle = true;
        boxed.face = 3;
        boxed.bezel = 3;
        s.add("boxed title", kCell, meter(boxed, -3));
        VUStyle plainTitle;
        // Clearing the optional is different from setting a font: it leaves the choice to the
        // drawing code, which the caption describes as the theme's bold title.
        plainTitle.titleFont.reset();
        plainTitle.subtitle = "HARM";
        plainTitle.face = 2;
        plainTitle.bezel = 1;
        s.add("theme bold title \xC2\xB7 4-letter subtitle", kCell, meter(plainTitle, -3));
        VUStyle noSub;
        noSub.subtitle.reset();
        noSub.title = "OUTPUT";
        s.add("no subtitle", kCell, meter(noSub, -3));
        VUStyle needle;
        needle.face = 1;
        needle.bezel = 1;
        // The accent is left untouched here, to compare with the last card, which sets both
        // colours.
        needle.needleColor = 0x1C3A6E;
        s.add("needle colour \xC2\xB7 default accent", kCell, meter(needle, -3));
        VUStyle accent;
        accent.face = 6;
        accent.bezel = 4;
        accent.needleColor = 0xF4EEE2;
        accent.needleAccent = 0x111111;
        s.add("needle colour and accent", kCell, meter(accent, -3));
        return s;
    }};

const SectionRegistration tubes{
    70, [] {
        Section s{
            "Tube window at glow levels: actual size (26 \xC3\x97 66), then magnified 3 \xC3\x97"};
        for (double zoom : {1.0, 3.0}) {
            s.breakRow();
            for (double g : {0.05, 0.18, 0.5, 0.82, 1.0}) {
                char caption[32];
                std::snprintf(caption, sizeof caption, "glow %g", g);
                // At zoom 3 the cell is 102 by 228 around a tube of 78 by 198. At zoom 1 the width
                // would be 34, so it is raised to 60 to give the caption room.
                s.add(caption, {std::max(60.0, 34 * zoom), 76 * zoom}, [g, zoom](CGRect box) {
                    // The window's details are in absolute points: magnify by transform.
                    Canvas& c = cg();
                    c.save();
                    // Moving the origin to the cell's centre before scaling lets a rectangle
                    // centred on zero grow evenly around that point. In the opposite order the
                    // offset would be multiplied by the zoom as well, and the tube would leave its
                    // card.
                    c.translate(CGRectGetMidX(box), CGRectGetMidY(box));
                    c.scale(zoom, zoom);
                    drawTube(CGRectMake(-13, -33, 26, 66), g);
                    c.restore();
                });
            }
        }
        return s;
    }};

} // namespace
} // namespace zk::tool::sheet
