#include "PanelConnections.h"

#include <algorithm>
#include <vector>

namespace zk::plugin {
namespace {

struct Connection {
    int fd = -1;
    ConnectionPanel* watcher = nullptr; // whose host watches it; null when no host would
    std::vector<ConnectionPanel*> panels;
};

std::vector<Connection>& connections() {
    static std::vector<Connection> all;
    return all;
}

Connection* find(int fd) {
    for (Connection& c : connections())
        if (c.fd == fd) return &c;
    return nullptr;
}

// The first panel whose host agrees to watch the descriptor, or null.
ConnectionPanel* findWatcher(Connection& c) {
    for (ConnectionPanel* panel : c.panels)
        if (panel->watchFd(c.fd)) return panel;
    return nullptr;
}

} // namespace

void watchConnection(ConnectionPanel& panel, int fd) {
    Connection* c = find(fd);
    if (c == nullptr) c = &connections().emplace_back(Connection{fd, nullptr, {}});
    if (std::find(c->panels.begin(), c->panels.end(), &panel) == c->panels.end())
        c->panels.push_back(&panel);
    if (c->watcher == nullptr) c->watcher = findWatcher(*c);
}

void unwatchConnection(ConnectionPanel& panel, int fd) {
    Connection* c = find(fd);
    if (c == nullptr) return;
    std::erase(c->panels, &panel);
    if (c->watcher == &panel) {
        panel.unwatchFd(fd);
        c->watcher = findWatcher(*c);
    }
    if (c->panels.empty())
        std::erase_if(connections(), [fd](const Connection& e) { return e.fd == fd; });
}

void connectionReady(int fd) {
    const Connection* c = find(fd);
    if (c == nullptr) return;
    // A copy: a pass may find its connection gone and leave the list, or take another panel
    // away; each is looked up again before it runs.
    const std::vector<ConnectionPanel*> panels = c->panels;
    for (ConnectionPanel* panel : panels) {
        const Connection* now = find(fd);
        if (now != nullptr &&
            std::find(now->panels.begin(), now->panels.end(), panel) != now->panels.end())
            panel->idle();
    }
}

} // namespace zk::plugin
