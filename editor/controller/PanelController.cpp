// Construction, polling, parameter writes, gestures and the saved UI scale.
#include "PanelController.h"

#include "FontRegistration.h"
#include "UpdateCheck.h"
#include "UserDefaults.h"

#include <zkplatform/CoreFoundation.h>

#include <cmath>

namespace zk::ui {
namespace {

// Blocks stop arriving: the lamp goes out this long after the count last moved.
constexpr double kActivityTimeout = 0.6;
// Meters move the needle only by more than this.
constexpr float kWatchDeadBand = 0.01f;

} // namespace

PanelController::PanelController(AudioUnit unit, CGSize panelSize, const char* id)
    : PanelController(unit, panelSize, id, Services{}) {}

PanelController::PanelController(AudioUnit unit, CGSize panelSize, const char* id,
                                 Services services)
    : au(unit), size(panelSize), panelId(id ? id : ""),
      ownSeam_(std::make_unique<AudioUnitSeam>(au)), seam_(ownSeam_.get()),
      services_(std::move(services)), scaleKey_("ZELVIK." + panelId + ".uiScale") {
    start();
}

PanelController::PanelController(plugin::ParameterSeam& seam, CGSize panelSize, const char* id,
                                 Services services)
    : size(panelSize), panelId(id ? id : ""), seam_(&seam), services_(std::move(services)),
      scaleKey_("ZELVIK." + panelId + ".uiScale") {
    start();
}

void PanelController::start() {
    registerBundleFonts();
    // A stored value the grip cannot reach (0.4 up to minScale) is still honoured; anything
    // outside 0.4..2.0, absent, NaN or of another type leaves 1.0.
    const double saved = services_.readNumber
                             ? services_.readNumber(scaleKey_)
                             : support::UserDefaults::standard().doubleForKey(scaleKey_);
    if (saved >= 0.4 && saved <= 2.0) scale = saved;
    update::check();
}

PanelController::~PanelController() = default;

double PanelController::now() const {
    return services_.clock ? services_.clock() : CFAbsoluteTimeGetCurrent();
}

bool PanelController::readParam(AudioUnitParameterID id, float& value) const {
    return seam_->get(id, value);
}

bool PanelController::poll() {
    bool changed = false;
    const int32_t generation = update::generation();
    if (generation != seenGeneration) {
        seenGeneration = generation;
        changed = true;
    }

    bool active = true;
    if (const std::optional<plugin::Activity> status = seam_->activity()) {
        const double t = now();
        if (status->processedBlocks != lastRenderCount) {
            lastRenderCount = status->processedBlocks;
            lastRenderTime = t;
        }
        active = !status->bypassed && t - lastRenderTime < kActivityTimeout;
    }
    if (active != processing) {
        processing = active;
        changed = true;
    }

    for (Control& c : controls) {
        float v = 0;
        if (readParam(c.param, v) && v != c.value) {
            c.value = v;
            changed = true;
        }
    }
    for (WatchedParam& w : watchedParams) {
        float v = 0;
        if (readParam(w.param, v) && std::fabs(v - w.last) > kWatchDeadBand) {
            w.last = v;
            changed = true;
        }
    }
    if (onPoll) changed = onPoll(*this) || changed;
    return changed;
}

void PanelController::gesture(const Control& c, bool begin) {
    seam_->gesture(c.param, begin);
}

void PanelController::set(Control& c, float v) {
    if (std::isnan(v)) return; // nothing sensible to send
    v = v < c.minValue ? c.minValue : std::fmin(c.maxValue, v);
    if (c.type != Control::Knob && c.type != Control::TrimPot) v = std::round(v);
    if (v == c.value) return;
    // The local copy first, so the next poll finds nothing new.
    c.value = v;
    seam_->set(c.param, v);
}

void PanelController::saveScale() {
    if (services_.writeNumber)
        services_.writeNumber(scaleKey_, scale);
    else
        support::UserDefaults::standard().setNumber(scaleKey_, scale);
}

float PanelController::paramValue(AudioUnitParameterID id) const {
    for (const WatchedParam& w : watchedParams)
        if (w.param == id) return w.last;
    for (const Control& c : controls)
        if (c.param == id) return c.value;
    float v = 0;
    return readParam(id, v) ? v : 0.0f;
}

bool PanelController::locked(const Control& c) const {
    return c.lockParam >= 0 && paramValue(static_cast<AudioUnitParameterID>(c.lockParam)) >= 0.5f;
}

bool PanelController::shown(const Control& c) const {
    if (c.inDrawer && !drawerOpen) return false;
    return !c.visible || c.visible(*this);
}

CGSize PanelController::frameSize() const {
    return {std::round(scale * size.width), std::round(scale * (fullHeight() + headerHeight))};
}

CGPoint PanelController::panelPoint(CGPoint v) const {
    return {v.x / scale, v.y / scale - headerHeight};
}

} // namespace zk::ui
