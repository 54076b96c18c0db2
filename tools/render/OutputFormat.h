// Which container and sample format an output file gets, from its extension and --format.
#pragma once

#include <optional>
#include <string>

namespace zk::render {

struct OutputFormat {
    int sndfileFormat = 0;   // SF_FORMAT_* container | sample type
    std::string description; // e.g. "32-bit float WAV"
};

// `sampleFormat` is "float", "pcm24" or "pcm16"; none picks float where the container can
// hold it, else the widest integer format. Throws RenderError for an unknown extension, an
// unknown sample format (an empty one too), or a combination the container cannot store.
OutputFormat chooseOutputFormat(const std::string& path,
                                const std::optional<std::string>& sampleFormat);

} // namespace zk::render
