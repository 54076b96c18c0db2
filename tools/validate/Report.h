// The validator's report: one line per check, "PASS  what" or "FAIL  what : expected X, got
// Y", and a closing "N passed, M failed".
#pragma once

#include "zkplatform/AudioUnit.h"

#include <cstdio>
#include <string>

namespace zk::validate {

class Report {
public:
    explicit Report(std::FILE* out) : out_(out) {}

    void pass(const std::string& what);
    void fail(const std::string& what, const std::string& expected, const std::string& got);
    // Passes when `ok`; otherwise fails with the two descriptions. Returns `ok`.
    bool check(const std::string& what, bool ok, const std::string& expected,
               const std::string& got);
    bool status(const std::string& what, OSStatus expected, OSStatus got);
    void summary();

    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    std::FILE* out_;
    int passed_ = 0;
    int failed_ = 0;
};

// Text for report lines.
std::string statusText(OSStatus status);
std::string number(double value);
std::string hex(UInt32 value);

} // namespace zk::validate
