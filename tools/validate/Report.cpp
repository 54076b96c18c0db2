#include "validate/Report.h"

#include <cmath>

namespace zk::validate {

void Report::pass(const std::string& what) {
    ++passed_;
    std::fprintf(out_, "PASS  %s\n", what.c_str());
}

void Report::fail(const std::string& what, const std::string& expected, const std::string& got) {
    ++failed_;
    std::fprintf(out_, "FAIL  %s : expected %s, got %s\n", what.c_str(), expected.c_str(),
                 got.c_str());
}

bool Report::check(const std::string& what, bool ok, const std::string& expected,
                   const std::string& got) {
    if (ok)
        pass(what);
    else
        fail(what, expected, got);
    return ok;
}

bool Report::status(const std::string& what, OSStatus expected, OSStatus got) {
    return check(what, expected == got, statusText(expected), statusText(got));
}

void Report::summary() {
    std::fprintf(out_, "%d passed, %d failed\n", passed_, failed_);
    std::fflush(out_);
}

std::string statusText(OSStatus status) {
    return status == noErr ? std::string("0 (noErr)") : std::to_string(status);
}

std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string hex(UInt32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace zk::validate
