// One render: a source (a file or the built-in demo) through the bundle into an output file,
// with its loudness summary. Separate from the command line so its steps read in order.
#pragma once

#include "render/LevelMeter.h"

#include <array>
#include <cstdint>
#include <string>

namespace zk::render {

struct Knob {
    const char* name;     // the parameter's name, "BASS"
    unsigned parameterId; // 0..3
    float maxValue;
    float value = 0;
};

struct RenderRequest {
    std::string input; // empty for the demo
    std::string output;
    std::string bundle;
    std::string sampleFormat; // "", "float", "pcm24", "pcm16"
    int blockFrames = 512;
    std::array<Knob, 4> knobs{{{"BASS", 0, 6}, {"HIGH", 1, 6}, {"SURROUND", 2, 5}, {"TUBE", 3, 8}}};
};

struct RenderReport {
    std::string inputName, outputName, formatDescription;
    double sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;
    int64_t latencyFrames = 0;
    std::array<Knob, 4> knobs{};
    Levels in{}, out{};
    float meterMin = 0, meterMax = 0;
    int meterStatus = 0; // the status of a failed meter read, else 0
};

// The parameter that carries the effect's meter reading.
constexpr unsigned kMeterParameter = 4;

// Runs the whole render; throws RenderError (or Interrupted) and then leaves no output file.
RenderReport runRender(const RenderRequest& request);

struct Interrupted {
    int signal;
};

void printReport(const RenderReport& report);

} // namespace zk::render
