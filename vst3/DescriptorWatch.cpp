#include "DescriptorWatch.h"

#include "PanelView.h"

#include <algorithm>
#include <vector>

namespace zk::vst3::watch {
namespace {

struct Entry {
    PanelView* view;
    int fd;
    bool registered; // the view's run loop has the descriptor for all views on it
};

std::vector<Entry>& entries() {
    static std::vector<Entry> all; // main thread only
    return all;
}

bool registerWith(Entry& e) {
    Linux::IRunLoop* loop = e.view->runLoop();
    e.registered = loop != nullptr && loop->registerEventHandler(e.view, e.fd) == kResultOk;
    return e.registered;
}

} // namespace

void stop(PanelView& view) {
    auto& all = entries();
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.view == &view; });
    if (it == all.end()) return;
    const Entry gone = *it;
    all.erase(it);
    if (!gone.registered) return;
    if (Linux::IRunLoop* loop = view.runLoop()) loop->unregisterEventHandler(&view);
    for (Entry& e : all)
        if (e.fd == gone.fd && registerWith(e)) break;
}

void set(PanelView& view, int fd) {
    auto& all = entries();
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.view == &view; });
    if (it != all.end() && it->fd == fd) return;
    stop(view);
    if (fd < 0) return;
    const bool served = std::any_of(all.begin(), all.end(),
                                    [&](const Entry& e) { return e.fd == fd && e.registered; });
    all.push_back({&view, fd, false});
    if (!served) registerWith(all.back());
}

void ready(int fd) {
    // A view served may make another stop or start watching: each is looked up again.
    std::vector<PanelView*> views;
    for (const Entry& e : entries())
        if (e.fd == fd) views.push_back(e.view);
    for (PanelView* v : views) {
        const auto& all = entries();
        if (std::any_of(all.begin(), all.end(),
                        [&](const Entry& e) { return e.view == v && e.fd == fd; }))
            v->serve();
    }
}

} // namespace zk::vst3::watch
