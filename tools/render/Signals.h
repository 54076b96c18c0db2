// Signals during a render. Ctrl-C, SIGTERM and SIGHUP end the process at once, whatever it is
// waiting on (a pipe with no writer, a slow disk), with the exit status 128 + the signal. A
// crash (SIGSEGV, SIGBUS, ... often inside the unit) and the other signals that end a process
// take their usual course. In every case the temporary output file is removed first, so no
// ".part" file is left behind. SIGXFSZ and SIGPIPE are ignored: a write beyond the file-size
// limit or into a closed pipe then fails with an error the render reports.
#pragma once

#include <csignal>
#include <string>

namespace zk::render {

// Main thread, once, before any other thread starts.
void installSignalHandlers();

// What the render is doing, for the message of a crash: "loading the bundle". A string
// literal (the handler reads it as it stands).
void setActivity(const char* activity);

// The temporary file a signal must remove (main thread); disarmed once renamed or discarded.
void armTempFileRemoval(const std::string& path);
void disarmTempFileRemoval();
// The output has been renamed into place: a later signal no longer costs it.
void markOutputPublished();

// Holds the interrupting signals back for a scope, so publishing the output (rename, then
// disarm) is never cut in half; a signal that arrived meanwhile is handled at the end.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

} // namespace zk::render
