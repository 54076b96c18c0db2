/*
 * Scans the log line by line, treating each line as at most one kind of fact: a chunk size, the
 * COMM frame count, or a summary line for frames, rate or channels. The flags are set as lines are
 * met, while the candidate frame counts are held back and ranked once the log is read through.
 * Unmatched lines are skipped, so an empty log yields the defaults.
 */
#include "render/HeaderLog.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace zk::render {
namespace {

// Sizes of 0xFFFFFFF0 and above are what writers put in the header of a stream whose length
// they do not know yet.
constexpr int64_t kPlaceholderSize = 0xFFFFFFF0ll;

std::string trimmed(const std::string& line) {
    size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
        ++start;
    return line.substr(start);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The number after the first ':' of `line`, or -1.
int64_t numberAfterColon(const std::string& line) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) return -1;
    char* end = nullptr;
    const long long value = std::strtoll(line.c_str() + colon + 1, &end, 10);
    // strtoll leaves end where it started when it finds no number, which tells a missing value
    // from a real 0.
    return end == line.c_str() + colon + 1 ? -1 : value;
}

bool isChunkSize(const std::string& word) {
    for (const char* name : {"RIFF", "RIFX", "RF64", "FORM", "riff", "data", "SSND"})
        if (word == name) return true;
    return false;
}

} // namespace

HeaderFacts readHeaderLog(const std::string& log, int64_t bytesPerFrame) {
    HeaderFacts facts;
    int64_t dataBytes = -1, framesLine = -1, commFrames = -1;
    std::istringstream lines(log);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string line = trimmed(raw);
        const std::string word = line.substr(0, line.find(' '));
        // "data : 384000 (should be 199956)": the chunk claims more than the file holds.
        if (isChunkSize(word) && line.find(" : ") == word.size()) {
            const int64_t claimed = numberAfterColon(line);
            // A placeholder sets only unknownLength: it is not compared with the bytes present and
            // never reaches dataBytes.
            if (claimed >= kPlaceholderSize) facts.unknownLength = true;
            const auto should = line.find("(should be ");
            if (should != std::string::npos && claimed < kPlaceholderSize) {
                const long long present = std::strtoll(line.c_str() + should + 11, nullptr, 10);
                // The log may also correct a size upwards; only a claim above what is present, as
                // in 384000 against 199956, means a cut.
                if (claimed > present) {
                    facts.fileCutShort = true;
                    facts.dataCutShort = facts.dataCutShort || word == "data" || word == "SSND";
                }
            }
            if (word == "data" && claimed >= 0 && claimed < kPlaceholderSize) dataBytes = claimed;
        } else if (startsWith(line, "*** Frame count read from 'COMM' chunk (")) {
            // 40 is the length of the prefix matched above, as 11 is for "(should be "; offset and
            // text must change together.
            commFrames = std::strtoll(line.c_str() + 40, nullptr, 10);
        } else if ((startsWith(line, "Frames ") || startsWith(line, "frames ")) &&
                   line.find(':') != std::string::npos) {
            framesLine = numberAfterColon(line);
        } else if (startsWith(line, "Sample rate ") || startsWith(line, "Sample Rate ")) {
            facts.sampleRate = numberAfterColon(line);
        } else if (startsWith(line, "Channels ")) {
            facts.channels = numberAfterColon(line);
        }
    }
    // Stated counts win over one derived from bytes, where 384000 bytes at 4 per frame give 96000
    // frames. A count of 0 falls through to the next source.
    if (commFrames > 0)
        facts.promisedFrames = commFrames;
    else if (framesLine > 0)
        facts.promisedFrames = framesLine;
    else if (dataBytes > 0 && bytesPerFrame > 0)
        facts.promisedFrames = dataBytes / bytesPerFrame;
    return facts;
}

} // namespace zk::render
