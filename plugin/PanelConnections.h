// The X connections of this process's panels as their hosts watch them, in every format whose
// host watches descriptors (CLAP's posix-fd-support, VST3's run loop). Panels share one
// connection, and so one descriptor: it is registered once, with the host of the first panel on
// it whose host is willing to watch it; when that panel goes, another panel's host takes it
// over; and when it is ready, every panel on it runs. [main-thread] for every call.
#pragma once

namespace zk::plugin {

// A panel as the registry sees it (a format's editor).
class ConnectionPanel {
public:
    // Asks this panel's host to watch `fd` (true when it does), or to stop.
    virtual bool watchFd(int fd) = 0;
    virtual void unwatchFd(int fd) = 0;
    // One pass of the panel.
    virtual void idle() = 0;

protected:
    ~ConnectionPanel() = default;
};

// `panel` runs when `fd` is ready.
void watchConnection(ConnectionPanel& panel, int fd);
void unwatchConnection(ConnectionPanel& panel, int fd);
// A host reports `fd` ready: one pass of every panel on it.
void connectionReady(int fd);

} // namespace zk::plugin
