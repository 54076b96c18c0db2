// The X connections the views of this process watch through their hosts' run loops. Views may
// share one connection, and so one descriptor: each descriptor is registered once, by the first
// view watching it, and its readiness serves every view on it; when that view stops watching,
// another view on the same descriptor registers it with its own host's loop. [main]
#pragma once

namespace zk::vst3 {

class PanelView;

namespace watch {

// `view` watches `fd` (its panel's connection) from now on, or nothing for a negative `fd`.
void set(PanelView& view, int fd);
void stop(PanelView& view);
// The descriptor is readable: every view watching it is served.
void ready(int fd);

} // namespace watch
} // namespace zk::vst3
