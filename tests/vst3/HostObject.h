// Reference counting for the objects the test host hands to plug-ins.
//
// HostObject: owned by the host (a member, a local); a plug-in's references are counted but
// never destroy it, so a test can ask whether the plug-in gave back all it took, or gave back
// more than it took.
// SharedObject: made for a plug-in (a message it asks the host for) and destroyed by the
// release that takes its count to zero.
#pragma once

#include "abi/Unknown.h"

#include <atomic>

namespace zk::vst3::test {

namespace detail {
// The object as the first interface in `Interfaces` that `iid` names (FUnknown: the first).
template <typename Self, typename First, typename... Rest>
void* findInterface(Self* self, const char* iid) {
    if (sameUid(iid, FUnknown::kIid)) return static_cast<FUnknown*>(static_cast<First*>(self));
    void* found = nullptr;
    ((found == nullptr && sameUid(iid, Rest::kIid) ? found = static_cast<Rest*>(self) : nullptr),
     ...);
    if (found == nullptr && sameUid(iid, First::kIid)) found = static_cast<First*>(self);
    return found;
}

// queryInterface for both kinds: the interface with a reference taken, or kNoInterface.
template <typename Self, typename First, typename... Rest>
tresult answer(Self* self, const char* iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = findInterface<Self, First, Rest...>(self, iid);
    if (*obj == nullptr) return kNoInterface;
    self->addRef();
    return kResultOk;
}
} // namespace detail

template <typename First, typename... Rest> class HostObject : public First, public Rest... {
public:
    HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    tresult queryInterface(const TUID iid, void** obj) noexcept override {
        return detail::answer<HostObject, First, Rest...>(this, iid, obj);
    }
    uint32 addRef() noexcept override { return static_cast<uint32>(++refs_); }
    uint32 release() noexcept override {
        if (refs_.load() <= 1) {
            overReleased_ = true; // the plug-in gave back a reference it never had
            return 1;
        }
        return static_cast<uint32>(--refs_);
    }

    // References plug-ins hold now; true once one gave back more than it took.
    int heldByPlugIns() const { return refs_.load() - 1; }
    bool overReleased() const { return overReleased_.load(); }

protected:
    ~HostObject() = default;

private:
    std::atomic<int> refs_{1}; // the host's own
    std::atomic<bool> overReleased_{false};
};

template <typename First, typename... Rest> class SharedObject : public First, public Rest... {
public:
    SharedObject() = default;
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;
    virtual ~SharedObject() = default;

    tresult queryInterface(const TUID iid, void** obj) noexcept override {
        return detail::answer<SharedObject, First, Rest...>(this, iid, obj);
    }
    uint32 addRef() noexcept override { return static_cast<uint32>(++refs_); }
    uint32 release() noexcept override {
        const int left = --refs_;
        if (left == 0) delete this;
        return static_cast<uint32>(left < 0 ? 0 : left);
    }

private:
    std::atomic<int> refs_{1}; // the creator's
};

} // namespace zk::vst3::test
