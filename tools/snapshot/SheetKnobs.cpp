// Sheet sections of the knob renderer: the panel's four knobs, every body style at three
// values with and without colour options, the style-5 theme switches, and the trim pot.
#include "Knob.h"
#include "Parameters.h"
#include "Sheet.h"
#include "TolvaLitePanel.h"

#include <cstdio>
#include <string>

namespace zk::tool::sheet {
namespace {

using namespace zk::ui;

constexpr int32_t kCap = 0xE0A040;
constexpr int32_t kFace = 0x7A3A22;
constexpr int32_t kRing = 0x2E6E9A;

Labels numbers(int last, int step = 1) {
    Labels l;
    for (int i = 0; i <= last; i += step)
        l.push_back(std::to_string(i));
    return l;
}

std::string valueText(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

const SectionRegistration panelKnobs{
    5, [] {
        Section s{"Panel knobs (style 5, radius 29, legends, captions 47 below)"};
        struct K {
            const char* name;
            int last, step;
            float value; // travel, 0 to 1
        };
        constexpr float kTravel[plugin::kKnobCount] = {0.5f, 0.25f, 0.8f, 1};
        for (uint32_t n = 0; n < plugin::kKnobCount; ++n) {
            const uint32_t id = plugin::kKnobIds[n];
            const plugin::ParamInfo& p = plugin::kParams[id];
            const K k{p.name, static_cast<int>(p.maxValue), legendStep(id), kTravel[n]};
            s.add(std::string(k.name) + " at " + valueText(k.value), {130, 124}, [k](CGRect box) {
                const CGPoint c{CGRectGetMidX(box), box.origin.y + 56};
                const Labels labels = numbers(k.last, k.step);
                drawKnob(c, 29, k.value, &labels, 135, -1, 11, -1, -1, false);
                text(k.name, {c.x, c.y + 47}, 9, silk(), true, 0.8);
            });
        }
        return s;
    }};

const SectionRegistration bodyStyles{
    10, [] {
        Section s{"Knob body styles 0 to 11: plain (r 29), then cap, face and ring colours (r 30)"};
        for (int style = 0; style <= 11; ++style) {
            s.breakRow();
            for (bool colours : {false, true}) {
                for (float v : {0.0f, 0.5f, 1.0f}) {
                    std::string caption =
                        "style " + std::to_string(style) + " \xC2\xB7 " + valueText(v);
                    if (colours) caption += " \xC2\xB7 colours";
                    s.add(caption, {120, 116}, [style, colours, v](CGRect box) {
                        theme().knobStyle = style;
                        const CGPoint c{CGRectGetMidX(box), CGRectGetMidY(box) + 2};
                        const Labels labels = numbers(colours ? 10 : 6);
                        if (colours)
                            drawKnob(c, 30, v, &labels, 135, kCap, 11, kFace, kRing, false);
                        else
                            drawKnob(c, 29, v, &labels, 135, -1, 11, -1, -1, false);
                    });
                }
            }
        }
        return s;
    }};

const SectionRegistration style5Options{
    15, [] {
        Section s{"Style 5 theme switches (value 0.7)"};
        struct Variant {
            const char* caption;
            void (*setup)(Theme&);
            int cap, ring;
            bool bipolar;
            double r;
        };
        const Variant variants[] = {
            {"value arc", [](Theme& t) { t.arc = 0xFF7A1A; }, -1, -1, false, 29},
            {"value arc, bipolar", [](Theme& t) { t.arc = 0xFF7A1A; }, -1, -1, true, 29},
            {"arc from ring",
             [](Theme& t) {
                 t.arc = 0xFF7A1A;
                 t.arcFromRing = true;
             },
             -1, kRing, false, 29},
            {"ring tint", [](Theme&) {}, -1, kRing, false, 29},
            {"pointer line + ring", [](Theme& t) { t.pointerLine = true; }, 0xFF5A2A, -1, false,
             29},
            {"lit dot (r 34)", [](Theme&) {}, 0xFF5A2A, -1, false, 34},
            {"dot ticks", [](Theme& t) { t.dotTicks = true; }, -1, -1, false, 32},
            {"no minor ticks (r 34)", [](Theme& t) { t.minorTicks = 0; }, -1, -1, false, 34},
        };
        for (const Variant& v : variants) {
            s.add(v.caption, {122, 130}, [v](CGRect box) {
                v.setup(theme());
                const Labels labels = numbers(10);
                drawKnob({CGRectGetMidX(box), CGRectGetMidY(box) + 2}, v.r, 0.7f, &labels, 135,
                         v.cap, 11, -1, v.ring, v.bipolar);
            });
        }
        return s;
    }};

const SectionRegistration trimPots{
    20, [] {
        Section s{"Trim pot"};
        for (double r : {8.0, 12.0}) {
            s.breakRow();
            for (float v : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
                s.add("r " + valueText(static_cast<float>(r)) + " \xC2\xB7 " + valueText(v),
                      {64, 52}, [r, v](CGRect box) {
                          drawTrimPot({CGRectGetMidX(box), CGRectGetMidY(box)}, r, v);
                      });
        }
        return s;
    }};

} // namespace
} // namespace zk::tool::sheet
