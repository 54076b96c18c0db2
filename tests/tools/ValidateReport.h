// Reads a `tolvalite validate` report: its PASS and FAIL lines and its closing line.
#pragma once

#include <sstream>
#include <string>

namespace zk::test {

struct ValidateReport {
    int passes = 0;
    int fails = 0;
    std::string last; // the closing line

    // The closing line the counted lines call for.
    std::string expectedSummary() const {
        return std::to_string(passes) + " passed, " + std::to_string(fails) + " failed";
    }
};

inline ValidateReport readValidateReport(const std::string& out) {
    ValidateReport report;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        report.passes += line.rfind("PASS  ", 0) == 0;
        report.fails += line.rfind("FAIL  ", 0) == 0;
        report.last = line;
    }
    return report;
}

} // namespace zk::test
