#include "SummaryText.h"

#include <cstdlib>
#include <sstream>

namespace zk::test {

std::vector<double> summaryFigures(const std::string& summary, const std::string& label) {
    std::vector<double> figures;
    const auto at = summary.find("\n  " + label + " ");
    if (at == std::string::npos) return figures;
    const auto end = summary.find('\n', at + 1);
    std::string line = summary.substr(at + 3 + label.size(), end - at - 3 - label.size());
    for (char& ch : line)
        if (ch == '.' && &ch != line.data() && (&ch)[-1] == '.') ch = ' ';
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        char* stop = nullptr;
        const double value = std::strtod(word.c_str(), &stop);
        if (stop != word.c_str() && *stop == '\0') figures.push_back(value);
    }
    return figures;
}

} // namespace zk::test
