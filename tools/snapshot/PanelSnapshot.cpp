#include "snapshot/PanelSnapshot.h"

#include "host/UnitHost.h"
#include "render/DemoSignal.h"
#include "render/SoundFileSource.h"
#include "snapshot/PngFile.h"
#include "snapshot/SnapshotError.h"

#include "FontRegistration.h"
#include "TolvaLitePanel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zk::snapshot {
namespace {

constexpr int kBlock = 512;

// Renders up to `seconds` of the source through the unit (the output is discarded), so its
// meter and activity are those of a playing unit.
void play(tool::UnitHost& unit, render::BlockSource& source, double seconds) {
    const int channels = source.channels();
    std::vector<std::vector<float>> input(static_cast<size_t>(channels),
                                          std::vector<float>(kBlock));
    std::vector<std::vector<float>> output = input;
    float* in[2] = {input[0].data(), input[channels > 1 ? 1 : 0].data()};
    float* out[2] = {output[0].data(), output[channels > 1 ? 1 : 0].data()};
    int64_t left = static_cast<int64_t>(std::llround(seconds * source.sampleRate()));
    while (left > 0) {
        checkInterrupt();
        const int64_t got = source.read(in, std::min<int64_t>(kBlock, left));
        if (got <= 0) break;
        left -= got;
        // The output is not looked at, so a unit that leaves it unset is no fault here.
        const OSStatus status = unit.render(in, out, static_cast<int>(got));
        if (status != noErr && status != tool::UnitHost::kNoOutputBuffer)
            throw SnapshotError(tool::describeStatus("AudioUnitRender", status));
    }
}

} // namespace

void snapshotPanel(const PanelRequest& request) {
    tool::UnitHost live(request.bundle);

    std::unique_ptr<render::BlockSource> source;
    if (!request.idle) {
        if (request.audio.empty())
            source = std::make_unique<render::DemoSignal>();
        else
            source = std::make_unique<render::SoundFileSource>(request.audio, 512);
    }
    live.configure(source ? source->sampleRate() : render::DemoSignal::kRate,
                   source ? source->channels() : 2, kBlock);
    live.initialize();
    for (uint32_t n = 0; n < tool::kKnobCount; ++n)
        if (request.knobs[n]) live.setParameter(plugin::kKnobIds[n], *request.knobs[n]);
    if (source) play(live, *source, kPlaySeconds);

    // The tool's own executable is not inside the bundle: name the bundle's fonts directly.
    ui::registerFontsIn(request.bundle + "/Contents/Resources");
    const ui::Theme before = ui::theme();
    const std::unique_ptr<ui::PanelController> panel = ui::makeTolvaLitePanel(live.handle());
    panel->scale = request.scale;
    panel->backingScale = request.backing;
    panel->poll();

    // The panel at scale × backing device pixels, the same size as its cached static layer.
    const double k = request.scale * request.backing;
    ui::Bitmap image(static_cast<int>(std::ceil(panel->size.width * k)),
                     static_cast<int>(std::ceil(panel->fullHeight() * k)), request.backing);
    if (!image.valid()) throw SnapshotError("cannot allocate a picture of that size");
    {
        ui::Canvas canvas(image); // view points
        ui::CanvasScope scope(canvas);
        panel->draw();
    }
    ui::theme() = before;
    writePng(image, request.output);
}

} // namespace zk::snapshot
