#include "DeviceLayer.h"

#include "Primitives.h"

#include <cmath>

namespace zk::ui {

std::optional<DevicePlacement> devicePlacement(CGRect r) {
    Canvas& c = cg();
    if (c.shadow().active()) return std::nullopt;
    const Canvas::Matrix m = c.transform();
    if (m.yx != 0 || m.xy != 0 || m.xx != m.yy || !(m.xx > 0)) return std::nullopt;
    const double w = r.size.width * m.xx, h = r.size.height * m.xx;
    if (!(w > 0 && h > 0 && w < 4000 && h < 4000)) return std::nullopt;
    const CGPoint d = c.toDevice(r.origin);
    if (!(std::abs(d.x) < 1e6 && std::abs(d.y) < 1e6)) return std::nullopt;
    const double ix = std::floor(d.x), iy = std::floor(d.y);
    return DevicePlacement{m.xx, d.x - ix, d.y - iy, static_cast<int>(ix), static_cast<int>(iy)};
}

} // namespace zk::ui
