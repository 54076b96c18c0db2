#include "snapshot/PanelSnapshot.h"

#include "render/DemoSignal.h"
#include "render/RenderError.h"
#include "render/SoundFileSource.h"
#include "snapshot/LiveUnit.h"
#include "snapshot/PngFile.h"
#include "snapshot/SnapshotError.h"

#include "FontRegistration.h"
#include "TolvaLitePanel.h"

#include <cmath>
#include <memory>

namespace zk::snapshot {

void snapshotPanel(const PanelRequest& request) {
    LiveUnit live(request.bundle);

    std::unique_ptr<render::BlockSource> source;
    if (!request.idle) {
        try {
            if (request.audio.empty())
                source = std::make_unique<render::DemoSignal>();
            else
                source = std::make_unique<render::SoundFileSource>(request.audio, 512);
        } catch (const render::RenderError& e) {
            throw SnapshotError(e.what());
        }
    }
    live.start(source ? source->sampleRate() : render::DemoSignal::kRate,
               source ? source->channels() : 2);
    for (AudioUnitParameterID id = 0; id < 4; ++id)
        if (request.knobs[id]) live.setParameter(id, *request.knobs[id]);
    if (source) live.play(*source, kPlaySeconds);

    // The tool's own executable is not inside the bundle: name the bundle's fonts directly.
    ui::registerFontsIn(request.bundle + "/Contents/Resources");
    const ui::Theme before = ui::theme();
    const std::unique_ptr<ui::PanelController> panel = ui::makeTolvaLitePanel(live.unit());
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
