// Sheet section of the LED button: every look unlit, lit, and lit with the LED glow on.
#include "LedButton.h"
#include "Sheet.h"

#include <string>

namespace zk::tool::sheet {
namespace {

using namespace zk::ui;

const SectionRegistration ledButtons{
    50, [] {
        Section s{"LED buttons: styles 0 to 6 (the panel's theme uses 1 and no glow)"};
        static const char* const kNames[] = {"key",   "round", "pad",   "bordered key",
                                             "slide", "pill",  "silver"};
        for (int style = 0; style <= 6; ++style) {
            s.breakRow();
            struct State {
                const char* caption;
                bool lit, glow;
                int32_t border;
            };
            for (State st : {State{"unlit", false, false, -1}, State{"lit", true, false, -1},
                             State{"lit, glow", true, true, -1},
                             State{"lit, border", true, false, 0x2E6E9A}}) {
                if (st.border >= 0 && style != 3) continue; // only style 3 draws a border colour
                const std::string caption =
                    std::to_string(style) + " " + kNames[style] + " \xC2\xB7 " + st.caption;
                s.add(caption, {style == 5 ? 150.0 : 130.0, 80}, [style, st](CGRect box) {
                    theme().buttonStyle = style;
                    theme().ledGlow = st.glow;
                    ledBorderColor() = st.border;
                    const double dx = style == 5 ? -25 : 0; // the pill's legend sits to its right
                    drawLedButton({CGRectGetMidX(box) + dx, CGRectGetMidY(box) - 8}, st.lit,
                                  "POWER", 1);
                    ledBorderColor() = -1;
                });
            }
        }
        return s;
    }};

} // namespace
} // namespace zk::tool::sheet
