// The validator's report: one line per check, "PASS  what" or "FAIL  what : expected X, got
// Y", and a closing "N passed, M failed". Each line is flushed as it is made, so a pipe loses
// none when the process ends; a report made in a child process also tallies each line into a
// pipe for the parent's count.
#pragma once

#include "zkplatform/AudioUnit.h"

#include <cstdio>
#include <string>

namespace zk::validate {

class Report {
public:
    // `tallyFd`: a pipe that receives 'P' or 'F' per line, or -1.
    explicit Report(std::FILE* out, int tallyFd = -1) : out_(out), tallyFd_(tallyFd) {}

    void pass(const std::string& what);
    void fail(const std::string& what, const std::string& expected, const std::string& got);
    // Passes when `ok`; otherwise fails with the two descriptions. Returns `ok`.
    bool check(const std::string& what, bool ok, const std::string& expected,
               const std::string& got);
    bool status(const std::string& what, OSStatus expected, OSStatus got);
    void summary();
    // Counts lines another report printed (a child process's).
    void add(int passed, int failed) {
        passed_ += passed;
        failed_ += failed;
    }

    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    void tally(char mark);

    std::FILE* out_;
    int tallyFd_;
    int passed_ = 0;
    int failed_ = 0;
};

// Text for report lines.
std::string statusText(OSStatus status);
std::string number(double value);
std::string hex(UInt32 value);

} // namespace zk::validate
