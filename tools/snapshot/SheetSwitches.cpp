// Sheet sections of the discrete controls: toggles, rotary selectors and radio rows.
#include "RadioRow.h"
#include "Selector.h"
#include "Sheet.h"
#include "Toggle.h"

#include <string>

namespace zk::tool::sheet {
namespace {

using namespace zk::ui;

// Used where a control is centred in its cell; the selectors add their own offset instead.
CGPoint middle(CGRect box) {
    return {CGRectGetMidX(box), CGRectGetMidY(box)};
}

const SectionRegistration toggles{30, [] {
                                      Section s{"Toggle switches (legend size floored at s 0.85)"};
                                      // No row breaks are needed: six cards of 106 points with
                                      // their gaps take 686 points, so both states at all three
                                      // scales share one row. Scale 0.5 lies below the 0.85 floor
                                      // named in the title, so it shows legends that stop
                                      // shrinking with the switch.
                                      for (double scale : {1.0, 1.5, 0.5}) {
                                          for (bool on : {false, true}) {
                                              // The scale's text is picked by exact comparison,
                                              // which works because the loop uses the same
                                              // literals. Anything other than 1 or 1.5 is
                                              // captioned 0.5, so a new scale needs its own branch
                                              // here.
                                              const std::string caption =
                                                  std::string(on ? "on" : "off") + " \xC2\xB7 s " +
                                                  (scale == 1.0   ? "1"
                                                   : scale == 1.5 ? "1.5"
                                                                  : "0.5");
                                              s.add(caption, {90, 110}, [on, scale](CGRect box) {
                                                  drawToggle(middle(box), on, "ON", "OFF", scale);
                                              });
                                          }
                                      }
                                      return s;
                                  }};

const SectionRegistration selectors{
    32, [] {
        Section s{"Rotary selectors"};
        // Labels are held by value, so copying a Variant copies its legends too.
        struct Variant {
            const char* caption;
            Labels labels;
            int index;
            double r, halfSweep;
        };
        // Indices count from zero, so index 1 of five lights "2" and index 3 of three labels is
        // one past the end. Radii 13.9 and 14 sit on either side of the change in legend size
        // their captions give. Some captions are split after \xB1 because a hex escape swallows
        // any hex digits that follow: joined to "55" it would become one oversized escape.
        const Variant variants[] = {
            {"5 positions \xC2\xB7 index 1", {"1", "2", "3", "4", "5"}, 1, 18, 55},
            {"3 positions \xC2\xB7 index 2", {"LO", "MID", "HI"}, 2, 18, 55},
            {"2 positions (\xC2\xB1"
             "55\xC2\xB0) \xC2\xB7 index 0",
             {"A", "B"},
             0,
             18,
             55},
            {"1 position \xC2\xB7 index 0", {"ON"}, 0, 18, 55},
            {"r 13.9 \xC2\xB7 legends 7.5", {"1", "2", "3", "4"}, 3, 13.9, 55},
            {"r 14 \xC2\xB7 legends 8.5", {"1", "2", "3", "4"}, 3, 14, 55},
            {"sweep \xC2\xB1"
             "120 \xC2\xB7 7 positions",
             {"1", "2", "3", "4", "5", "6", "7"},
             4,
             22,
             120},
            {"index past the end", {"1", "2", "3"}, 3, 18, 55},
        };
        for (const Variant& v : variants) {
            // The array is gone by the time the painter runs, so the whole variant is captured.
            // The address passed to drawSelector points into that captured copy, which lives as
            // long as the cell.
            s.add(v.caption, {120, 110}, [v](CGRect box) {
                drawSelector({CGRectGetMidX(box), CGRectGetMidY(box) + 8}, v.r, v.index, &v.labels,
                             v.halfSweep);
            });
        }
        return s;
    }};

const SectionRegistration radioRows{
    40, [] {
        // The panel's silk is dark brown, unreadable on an unlit button: the sheet shows unlit
        // legends in the light default silk through the theme's `radioLabel`, except where noted.
        Section s{"Radio rows (unlit legends in radioLabel #E9DFC6 unless noted)"};
        // `radioLabel` is last and has a default, so most rows leave it out and get the light
        // legend; -1 leaves it unset.
        struct Variant {
            const char* caption;
            Labels labels;
            int selected;
            bool vertical;
            double scale, widthFactor;
            CGSize size;
            int32_t radioLabel = 0xE9DFC6;
        };
        const Variant variants[] = {
            {"LOW MID HIGH \xC2\xB7 MID", {"LOW", "MID", "HIGH"}, 1, false, 1, 1, {140, 60}},
            {"with ALL \xC2\xB7 ALL lights all", {"L", "R", "ALL"}, 2, false, 1, 1, {140, 60}},
            {"with ALL \xC2\xB7 R", {"L", "R", "ALL"}, 1, false, 1, 1, {140, 60}},
            {"width factor 1.5", {"OFF", "SOFT", "HARD"}, 0, false, 1, 1.5, {180, 60}},
            {"vertical", {"1x", "2x", "4x"}, 2, true, 1, 1, {80, 100}},
            {"vertical \xC2\xB7 s 1.3", {"A", "B"}, 0, true, 1.3, 1, {80, 100}},
            {"radioLabel #7FD0FF", {"A", "B", "C"}, 0, false, 1, 1, {140, 60}, 0x7FD0FF},
            {"radioLabel unset: silk", {"A", "B", "C"}, 0, false, 1, 1, {140, 60}, -1},
        };
        for (const Variant& v : variants) {
            s.add(v.caption, v.size, [v](CGRect box) {
                // Assigned for every card, including the -1 of the last one, so that card shows
                // the silk colour even if the product theme were to set a label colour.
                theme().radioLabel = v.radioLabel;
                // Derived from the last label, not from the selection: both L, R, ALL rows pass
                // true, and they differ by the selected index, 2 or 1. The empty test comes first
                // because back() on an empty list is undefined.
                const bool all = !v.labels.empty() && v.labels.back() == "ALL";
                drawRadioRow(middle(box), v.selected, &v.labels, all, v.vertical, v.scale,
                             v.widthFactor);
            });
        }
        return s;
    }};

} // namespace
} // namespace zk::tool::sheet
