// Every pthread_mutex_lock of the program (including those inside our shared libraries, which
// resolve it through the program first) passes through here to be counted.
#include "AllocationTrap.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {
using LockFn = int (*)(pthread_mutex_t*);
std::atomic<LockFn> realLock{nullptr};
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    zk::test::trap::detail::countLock();
    LockFn real = realLock.load(std::memory_order_acquire);
    if (real == nullptr) {
        real = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store(real, std::memory_order_release);
    }
    return real(mutex);
}
