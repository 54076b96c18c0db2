// The third-party plug-ins the test host is proven on before it is trusted with ours: Debian's
// zam-plugins (scripts/deps.sh installs them), one VST3 bundle per plug-in in /usr/lib/vst3,
// each a separate processor and controller.
#pragma once

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zk::vst3::test {

inline const std::string kZamFolder = "/usr/lib/vst3";

// The bundles zam-plugins 4.1 installs, and the channels each one's main buses carry.
struct ZamBundle {
    const char* name;
    int channels;
};
inline const std::vector<ZamBundle> kZamBundles = {
    {"ZaMaximX2", 2}, {"ZaMultiComp", 1}, {"ZaMultiCompX2", 2}, {"ZamAutoSat", 1}, {"ZamComp", 1},
    {"ZamCompX2", 2}, {"ZamDelay", 1},    {"ZamDynamicEQ", 1},  {"ZamEQ2", 1},     {"ZamGEQ31", 1},
    {"ZamGate", 1},   {"ZamGateX2", 2},   {"ZamGrains", 1},     {"ZamHeadX2", 2},  {"ZamPhono", 1},
    {"ZamTube", 1},   {"ZamVerb", 2},
};

// One zam plug-in's module and an instance of its effect class, made as a host makes them.
// A failure to make either is recorded; ok() then says no.
struct ZamRig {
    explicit ZamRig(const std::string& name) {
        std::string error;
        module = Module::open(kZamFolder + "/" + name + ".vst3", &host, error);
        if (module == nullptr) {
            ADD_FAILURE() << name << ": " << error
                          << " (scripts/deps.sh test installs zam-plugins)";
            return;
        }
        plugIn = make(error);
        if (plugIn == nullptr) ADD_FAILURE() << name << ": " << error;
    }
    bool ok() const { return plugIn != nullptr; }
    // Another instance of the same class.
    std::unique_ptr<PlugIn> make(std::string& error) {
        const ClassInfo* effect = module->firstOf(kVstAudioEffectClass);
        if (effect == nullptr) {
            error = "no audio effect class";
            return nullptr;
        }
        return PlugIn::create(*module, effect->cid, host, error);
    }
    // The id of the parameter titled `title`, or kNoParamId.
    ParamID idOf(const std::string& title) {
        for (const ParameterInfo& p : plugIn->parameters())
            if (narrow(p.title, 128) == title) return p.id;
        return kNoParamId;
    }

    HostApplication host; // outlives the module and the instances
    std::unique_ptr<Module> module;
    std::unique_ptr<PlugIn> plugIn;
};

} // namespace zk::vst3::test
