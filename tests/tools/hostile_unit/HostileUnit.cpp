// A unit that attacks its host instead of processing audio, for the validator's tests. What it
// does is chosen by ZK_TEST_HOSTILE:
//   stop-at-load   stops its process (SIGSTOP) while the executable loads
//   exit0-at-load  calls exit(0) while the executable loads; exit3-at-load likewise exit(3)
//   exit0-in-open  calls exit(0) when an instance opens
//   hang-in-open   ignores and blocks SIGALRM, then waits for ever when an instance opens
//   fork-in-open   starts a process that keeps every inherited descriptor open and sleeps
// Every process it stops, hangs or starts appends its id to the file ZK_TEST_HOSTILE_PIDS (when
// set), so a test can see that none is left behind.
#include "zkplatform/AudioUnit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool mode(const char* name) {
    const char* text = std::getenv("ZK_TEST_HOSTILE");
    return text != nullptr && std::strcmp(text, name) == 0;
}

void notePid() {
    const char* file = std::getenv("ZK_TEST_HOSTILE_PIDS");
    if (file == nullptr) return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    dprintf(fd, "%d\n", static_cast<int>(getpid()));
    close(fd);
}

__attribute__((constructor)) void atLoad() {
    if (mode("stop-at-load")) {
        notePid();
        raise(SIGSTOP);
    }
    if (mode("exit0-at-load")) std::exit(0);
    if (mode("exit3-at-load")) std::exit(3);
}

OSStatus Open(void*, AudioComponentInstance) {
    if (mode("exit0-in-open")) std::exit(0);
    if (mode("hang-in-open")) {
        notePid();
        std::signal(SIGALRM, SIG_IGN);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        sigprocmask(SIG_BLOCK, &alarm, nullptr);
        for (;;)
            pause();
    }
    if (mode("fork-in-open") && fork() == 0) {
        notePid();
        sleep(600);
        _exit(0);
    }
    return noErr;
}

AudioComponentPlugInInterface interface = {Open, [](void*) -> OSStatus { return noErr; },
                                           [](SInt16) -> AudioComponentMethod { return nullptr; },
                                           nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
HostileUnitFactory(const AudioComponentDescription*) {
    return &interface;
}
