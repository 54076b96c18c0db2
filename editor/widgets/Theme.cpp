/*
 * Holds the process-wide appearance settings as function-local statics, each built on first call
 * and handed out by reference, so a write through one is seen by later readers.
 */
#include "Theme.h"

namespace zk::ui {

Theme& theme() {
    static Theme t;
    return t;
}

bool& panelOpaque() {
    static bool opaque = true;
    return opaque;
}

int32_t& ledBorderColor() {
    static int32_t color = -1;
    return color;
}

KnobImageHook& knobImageHook() {
    static KnobImageHook hook;
    return hook;
}

ButtonImageHook& buttonImageHook() {
    static ButtonImageHook hook;
    return hook;
}

} // namespace zk::ui
