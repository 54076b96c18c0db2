#include "validate/Report.h"

#include "Text.h"

#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace zk::validate {

void Report::tally(char mark) {
    std::fflush(out_);
    if (tallyFd_ >= 0) {
        while (::write(tallyFd_, &mark, 1) < 0 && errno == EINTR) {
        }
    }
}

void Report::pass(const std::string& what) {
    ++passed_;
    std::fprintf(out_, "PASS  %s\n", tool::printable(what).c_str());
    tally('P');
}

void Report::fail(const std::string& what, const std::string& expected, const std::string& got) {
    ++failed_;
    std::fprintf(out_, "FAIL  %s : expected %s, got %s\n", tool::printable(what).c_str(),
                 tool::printable(expected).c_str(), tool::printable(got).c_str());
    tally('F');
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
