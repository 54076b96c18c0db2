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

// The keys of the lines that give a container's or its audio's size: the chunk names of WAV,
// AIFF, W64 and CAF, the ds64 sizes of RF64, the header field of AU.
bool isChunkSize(const std::string& key) {
    for (const char* name : {"RIFF", "RIFX", "RF64", "FORM", "riff", "data", "SSND", "Riff size",
                             "Data size", "Data Size"})
        if (key == name) return true;
    return false;
}

bool isAudioSize(const std::string& key) {
    return key == "data" || key == "SSND" || key == "Data size" || key == "Data Size";
}

// The key of "key : value" with its padding: "Data size   : 192000" gives "Data size".
std::string keyOf(const std::string& line) {
    const auto colon = line.find(" : ");
    if (colon == std::string::npos) return "";
    std::string key = line.substr(0, colon);
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

} // namespace

HeaderFacts readHeaderLog(const std::string& log, int64_t bytesPerFrame) {
    HeaderFacts facts;
    int64_t dataBytes = -1, framesLine = -1, commFrames = -1, ds64Frames = -1;
    std::istringstream lines(log);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string line = trimmed(raw);
        const std::string key = keyOf(line);
        // "data : 384000 (should be 199956)": the chunk claims more than the file holds.
        if (isChunkSize(key)) {
            const int64_t claimed = numberAfterColon(line);
            if (claimed >= kPlaceholderSize) facts.unknownLength = true;
            const auto should = line.find("(should be ");
            if (should != std::string::npos && claimed < kPlaceholderSize) {
                const long long present = std::strtoll(line.c_str() + should + 11, nullptr, 10);
                if (claimed > present) {
                    facts.fileCutShort = true;
                    facts.dataCutShort = facts.dataCutShort || isAudioSize(key);
                }
            }
            // RF64's "data : 0xFFFFFFFF" reads as 0 and gives way to the ds64 "Data size".
            if (isAudioSize(key) && claimed > 0 && claimed < kPlaceholderSize) dataBytes = claimed;
        } else if (startsWith(line, "*** Calculated frame count ")) {
            // RF64: "*** Calculated frame count 12487 does not match value from 'ds64' chunk of
            // 48000.": the file holds fewer frames than its ds64 chunk counts.
            const long long present = std::strtoll(line.c_str() + 27, nullptr, 10);
            const auto of = line.rfind(" of ");
            const long long promised =
                of == std::string::npos ? -1 : std::strtoll(line.c_str() + of + 4, nullptr, 10);
            if (promised > present && present >= 0) {
                facts.fileCutShort = true;
                ds64Frames = promised;
            }
        } else if (startsWith(line, "*** File seems to be truncated. ")) {
            // MAT4: "*** File seems to be truncated. 172793 <--> 192000" (bytes held, promised).
            facts.fileCutShort = true;
            const auto arrow = line.find("<-->");
            if (arrow != std::string::npos)
                dataBytes = std::strtoll(line.c_str() + arrow + 4, nullptr, 10);
        } else if (startsWith(line, "*** Frame count read from 'COMM' chunk (")) {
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
    if (commFrames > 0)
        facts.promisedFrames = commFrames;
    else if (ds64Frames > 0)
        facts.promisedFrames = ds64Frames;
    else if (framesLine > 0)
        facts.promisedFrames = framesLine;
    else if (dataBytes > 0 && bytesPerFrame > 0)
        facts.promisedFrames = dataBytes / bytesPerFrame;
    return facts;
}

} // namespace zk::render
