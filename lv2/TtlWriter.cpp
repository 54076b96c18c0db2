#include "TtlWriter.h"

#include "Ports.h"

#include <cstdio>
#include <iterator>
#include <sstream>

namespace zk::lv2 {
namespace {

constexpr char kPrefixes[] = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A decimal literal that Turtle reads as a number with a fraction ("6.0", "-20.0").
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The project both plug-ins belong to, and who answers for it.
constexpr char kProjectUri[] = ZK_LV2_URI_BASE;
constexpr char kMaintainerUri[] = "https://zelvik.audio/#zelvik";
constexpr char kLicenseUri[] = "http://opensource.org/licenses/isc";

const char* unitOf(plugin::ParamUnit unit) {
    return unit == plugin::ParamUnit::Decibels ? "units:db" : nullptr; // generic: no unit
}

// `comment` says what the port does, as hosts show it beside the control; null for none.
void portHead(std::ostringstream& ttl, const char* direction, const char* kind, uint32_t index,
              const std::string& symbol, const std::string& name, const char* comment) {
    ttl << "    [\n        a lv2:" << direction << ", lv2:" << kind << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << symbol << "\" ;\n"
        << "        lv2:name \"" << name << "\"";
    if (comment != nullptr) ttl << " ;\n        rdfs:comment \"" << comment << "\"";
}

// A control port from the parameter table: name, range, default, unit, what it does. Ports
// added after the first five are optional: sessions saved before they existed do not connect
// them.
void parameterPort(std::ostringstream& ttl, const Layout& layout, uint32_t id) {
    const plugin::ParamInfo& def = plugin::kParams[id];
    portHead(ttl, def.isMeter() ? "OutputPort" : "InputPort", "ControlPort",
             layout.parameterPort(id), def.symbol, def.name, def.description);
    if (id >= kParamsBeforeAudio) ttl << " ;\n        lv2:portProperty lv2:connectionOptional";
    ttl << " ;\n        lv2:default " << number(def.defaultValue) << " ;\n"
        << "        lv2:minimum " << number(def.minValue) << " ;\n"
        << "        lv2:maximum " << number(def.maxValue);
    if (const char* unit = unitOf(def.unit)) ttl << " ;\n        units:unit " << unit;
    ttl << "\n    ]";
}

void latencyPort(std::ostringstream& ttl, int maximum) {
    portHead(ttl, "OutputPort", "ControlPort", kPortLatency, kControlSymbols[kPortLatency],
             "Latency", "Delay of the output behind the input, in frames.");
    ttl << " ;\n        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency, lv2:integer, pprops:notOnGUI ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum " << maximum << " ;\n"
        << "        units:unit units:frame\n    ]";
}

void enabledPort(std::ostringstream& ttl) {
    portHead(ttl, "InputPort", "ControlPort", kPortEnabled, kControlSymbols[kPortEnabled],
             "Enabled", "Off passes the input through unprocessed.");
    ttl << " ;\n        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:toggled, lv2:integer ;\n"
        << "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n    ]";
}

// The main input's or output's port group: mono, or stereo with left and right.
std::string groupUri(const Layout& layout, bool output) {
    return std::string(layout.uri) + (output ? "#output" : "#input");
}

void portGroup(std::ostringstream& ttl, const Layout& layout, bool output) {
    ttl << "<" << groupUri(layout, output) << ">\n"
        << "    a pg:" << (output ? "OutputGroup" : "InputGroup")
        << ", pg:" << (layout.channels > 1 ? "StereoGroup" : "MonoGroup") << " ;\n"
        << "    lv2:symbol \"" << (output ? "output" : "input") << "\" ;\n"
        << "    rdfs:label \"" << (output ? "Output" : "Input") << "\"";
    if (output) ttl << " ;\n    pg:source <" << groupUri(layout, false) << ">";
    ttl << " .\n\n";
}

// "in" and "out" for mono; "in_l", "in_r", "out_l", "out_r" for stereo.
void audioPort(std::ostringstream& ttl, const Layout& layout, uint32_t channel, bool output) {
    std::string symbol = output ? "out" : "in";
    std::string name = output ? "Out" : "In";
    const char* role = "pg:center";
    if (layout.channels > 1) {
        symbol += channel == 0 ? "_l" : "_r";
        name += channel == 0 ? " L" : " R";
        role = channel == 0 ? "pg:left" : "pg:right";
    }
    portHead(ttl, output ? "OutputPort" : "InputPort", "AudioPort",
             output ? layout.audioOut(channel) : layout.audioIn(channel), symbol, name, nullptr);
    ttl << " ;\n        pg:group <" << groupUri(layout, output) << "> ;\n"
        << "        lv2:designation " << role << "\n    ]";
}

// The project, with its licence and maintainer; each plug-in names it and repeats both.
void project(std::ostringstream& ttl) {
    ttl << "<" << kMaintainerUri << ">\n"
        << "    a foaf:Person ;\n" // what the vocabulary asks of a maintainer
        << "    foaf:name \"Zelvik\" ;\n"
        << "    foaf:mbox <mailto:plugins@zelvik.audio> ;\n"
        << "    foaf:homepage <https://zelvik.audio/> .\n\n"
        << "<" << kProjectUri << ">\n"
        << "    a doap:Project ;\n"
        << "    doap:name \"TolvaLite\" ;\n"
        << "    doap:homepage <https://zelvik.audio/> ;\n"
        << "    doap:license <" << kLicenseUri << "> ;\n"
        << "    doap:maintainer <" << kMaintainerUri << "> .\n\n";
}

void describePlugin(std::ostringstream& ttl, const Layout& layout, const Lv2Version& version,
                    int latencyMaximum) {
    portGroup(ttl, layout, false);
    portGroup(ttl, layout, true);
    ttl << "<" << layout.uri << ">\n"
        << "    a lv2:Plugin, lv2:DistortionPlugin, doap:Project ;\n"
        << "    lv2:project <" << kProjectUri << "> ;\n"
        << "    doap:name \"" << layout.name << "\" ;\n"
        << "    doap:license <" << kLicenseUri << "> ;\n"
        << "    doap:maintainer <" << kMaintainerUri << "> ;\n"
        << "    rdfs:comment \"Harmonics enhancer: bass, high, surround and tube, closed by a "
           "true-peak limiter.\" ;\n"
        << "    lv2:minorVersion " << version.minor << " ;\n"
        << "    lv2:microVersion " << version.micro << " ;\n"
        << "    pg:mainInput <" << groupUri(layout, false) << "> ;\n"
        << "    pg:mainOutput <" << groupUri(layout, true) << "> ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, log:log, urid:map ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui <" << kUiUri << "> ;\n"
        << "    lv2:port\n";
    for (uint32_t id = 0; id < kParamsBeforeAudio; ++id) {
        parameterPort(ttl, layout, id);
        ttl << ",\n";
    }
    latencyPort(ttl, latencyMaximum);
    ttl << ",\n";
    enabledPort(ttl);
    for (const bool output : {false, true})
        for (uint32_t c = 0; c < layout.channels; ++c) {
            ttl << ",\n";
            audioPort(ttl, layout, c, output);
        }
    for (uint32_t id = kParamsBeforeAudio; id < plugin::kParamCount; ++id) {
        ttl << ",\n";
        parameterPort(ttl, layout, id);
    }
    ttl << " .\n\n";
}

} // namespace

std::string manifestTtl() {
    std::ostringstream ttl;
    ttl << kPrefixes;
    for (const Layout& layout : kLayouts)
        ttl << "<" << layout.uri << ">\n"
            << "    a lv2:Plugin ;\n"
            << "    lv2:binary <" << kBinaryFile << "> ;\n"
            << "    rdfs:seeAlso <" << kDescriptionFile << "> .\n\n";
    ttl << "<" << kUiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << kUiBinaryFile << "> ;\n"
        << "    rdfs:seeAlso <" << kUiDescriptionFile << "> .\n";
    return ttl.str();
}

Lv2Version lv2Version(int major, int minor, int patch) {
    return {major * 1000 + minor * 10, patch * 2};
}

std::string pluginTtl(const Lv2Version& version, int latencyMaximum) {
    std::ostringstream ttl;
    ttl << kPrefixes;
    project(ttl);
    for (const Layout& layout : kLayouts)
        describePlugin(ttl, layout, version, latencyMaximum);
    return ttl.str();
}

std::string uiTtl() {
    std::ostringstream ttl;
    ttl << kPrefixes;
    // Embedded only (a parent window and the host's idle calls are required), and the host
    // should not resize it. It tells the host its size when the grip changes it, through the
    // host's resize interface when one is passed; that feature is deprecated as a declaration,
    // so it is not listed.
    ttl << "<" << kUiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
        << "    lv2:optionalFeature ui:touch, ui:noUserResize, log:log, urid:map ;\n"
        << "    lv2:extensionData ui:idleInterface ;\n"
        << "    ui:portNotification";
    // The meter is an output: hosts send outputs only to UIs that ask.
    for (size_t i = 0; i < std::size(kLayouts); ++i)
        ttl << (i == 0 ? " " : " , ") << "[\n"
            << "        ui:plugin <" << kLayouts[i].uri << "> ;\n"
            << "        lv2:symbol \"" << plugin::kParams[plugin::kMeterId].symbol << "\" ;\n"
            << "        ui:protocol ui:floatProtocol\n    ]";
    ttl << " .\n";
    return ttl.str();
}

} // namespace zk::lv2
