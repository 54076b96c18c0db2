#include "render/OutputFormat.h"

#include "render/RenderError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sndfile.h>
#include <string_view>

namespace zk::render {
namespace {

struct Container {
    std::string_view extensions[3];
    int format;
    std::string_view name;
    bool holdsFloat;
    bool holdsPcm;
};

constexpr std::array<Container, 6> kContainers{{
    {{"wav", "wave", ""}, SF_FORMAT_WAV, "WAV", true, true},
    {{"aif", "aiff", "aifc"}, SF_FORMAT_AIFF, "AIFF", true, true},
    {{"flac", "", ""}, SF_FORMAT_FLAC, "FLAC", false, true},
    {{"caf", "", ""}, SF_FORMAT_CAF, "CAF", true, true},
    {{"w64", "", ""}, SF_FORMAT_W64, "W64", true, true},
    {{"ogg", "oga", ""}, SF_FORMAT_OGG, "Ogg Vorbis", false, false},
}};

std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext;
}

} // namespace

OutputFormat chooseOutputFormat(const std::string& path,
                                const std::optional<std::string>& requested) {
    const std::string sampleFormat = requested.value_or("");
    if (requested && sampleFormat != "float" && sampleFormat != "pcm24" && sampleFormat != "pcm16")
        throw RenderError("unknown --format '" + tool::printable(sampleFormat) +
                          "' (use float, pcm24 or pcm16)");

    const std::string ext = lowerExtension(path);
    const Container* container = nullptr;
    if (ext.empty()) {
        container = &kContainers[0]; // no extension: WAV
    } else {
        for (const auto& c : kContainers)
            for (auto e : c.extensions)
                if (!e.empty() && e == ext) container = &c;
    }
    if (container == nullptr)
        throw RenderError("cannot tell the output format from " + quoted(path) +
                          " (use .wav, .aiff, .flac, .caf, .w64 or .ogg)");

    const std::string name(container->name);
    if (!container->holdsPcm) {
        if (!sampleFormat.empty())
            throw RenderError(name + " output has no --format choice (it is always lossy)");
        return {container->format | SF_FORMAT_VORBIS, name + " (lossy)"};
    }
    std::string wanted = sampleFormat;
    if (wanted.empty()) wanted = container->holdsFloat ? "float" : "pcm24";
    if (wanted == "float") {
        if (!container->holdsFloat)
            throw RenderError(name + " cannot store float samples; use --format pcm24 or pcm16");
        return {container->format | SF_FORMAT_FLOAT, "32-bit float " + name};
    }
    if (wanted == "pcm24")
        return {container->format | SF_FORMAT_PCM_24, "24-bit PCM " + name + " (lossy)"};
    return {container->format | SF_FORMAT_PCM_16, "16-bit PCM " + name + " (lossy)"};
}

} // namespace zk::render
