// One render: a source (a file or the built-in demo) through the bundle into an output file,
// with its loudness summary. Separate from the command line so its steps read in order.
#pragma once

#include "render/LevelMeter.h"
#include "render/SampleWatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zk::render {

// A knob given on the command line: "--bass" sets the unit's parameter named "BASS".
struct KnobSetting {
    std::string option; // "--bass"
    std::string text;   // as typed; read strictly against the parameter's range
};

struct RenderRequest {
    std::string input; // empty for the demo
    std::string output;
    std::string bundle;
    std::optional<std::string> sampleFormat; // "float", "pcm24", "pcm16"; none for the default
    int blockFrames = 512;
    std::vector<KnobSetting> knobs;
    bool summary = true;      // measure loudness and peaks
    bool keepPartial = false; // keep what was rendered of an input that ended early
};

struct KnobValue {
    std::string name;
    float value;
};

struct RenderReport {
    std::string inputName, outputName, formatDescription;
    double sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;
    int64_t latencyFrames = 0;
    std::vector<KnobValue> knobs; // every writable parameter, as the unit holds it
    Levels in{}, out{};           // measured only for the summary
    std::string meterName;        // empty when the unit declares no meter parameter
    float meterMin = 0, meterMax = 0;
    int meterStatus = 0; // the status of a failed meter read, else 0
    SampleFacts facts;
};

// Runs the whole render; throws RenderError and then leaves no output file (except the
// rendered part of a short input, under its temporary name, when keepPartial asks for it).
// Signals end the process from their handlers (Signals.h).
RenderReport runRender(const RenderRequest& request);

// The summary on stdout; 0 when all of it reached the stream, else the errno of the failure.
int printReport(const RenderReport& report);
// Warnings on stderr for what the report holds that must not pass unnoticed.
void printWarnings(const RenderReport& report);

} // namespace zk::render
