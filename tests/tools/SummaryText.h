// Reading figures back from the summary `tolvalite render` prints.
#pragma once

#include <string>
#include <vector>

namespace zk::test {

// The numbers on the summary line that starts with `label` ("input", "meter"...), in order;
// "-inf" reads as minus infinity.
std::vector<double> summaryFigures(const std::string& summary, const std::string& label);

} // namespace zk::test
