// Linux has no run loop every process shares, so the host lends its own: a view's timers and
// the descriptors it waits on (its X connection) are served by the host's loop, on the main
// thread, through the handlers the view registers. Asked for through the IPlugFrame.
// Every call: [main].
#pragma once

#include "Unknown.h"

namespace zk::vst3::Linux {

using TimerInterval = uint64; // milliseconds
using FileDescriptor = int;

// Implemented by the plug-in.
class IEventHandler : public FUnknown {
public:
    static constexpr Uid kIid{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983};

    // `fd` is readable (or in error).
    virtual void onFDIsSet(FileDescriptor fd) noexcept = 0;

protected:
    ~IEventHandler() = default;
};

// Implemented by the plug-in.
class ITimerHandler : public FUnknown {
public:
    static constexpr Uid kIid{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9};

    virtual void onTimer() noexcept = 0;

protected:
    ~ITimerHandler() = default;
};

// Implemented by the host. A handler is held (one reference) from register to unregister.
class IRunLoop : public FUnknown {
public:
    static constexpr Uid kIid{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389};

    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) noexcept = 0;
    // Removes every descriptor the handler was registered for.
    virtual tresult unregisterEventHandler(IEventHandler* handler) noexcept = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) noexcept = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) noexcept = 0;

protected:
    ~IRunLoop() = default;
};

} // namespace zk::vst3::Linux
