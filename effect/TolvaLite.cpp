// The effect's parameter table and channel configurations.
#include "TolvaLite.h"

#include "Parameters.h"

namespace {

AudioUnitParameterUnit unitOf(zk::plugin::ParamUnit unit) {
    return unit == zk::plugin::ParamUnit::Decibels ? kAudioUnitParameterUnit_Decibels
                                                   : kAudioUnitParameterUnit_Generic;
}

// The plug-in's table as the framework declares it: the knobs, then the meter, which the audio
// side writes and the base ignores when the host writes it.
std::vector<zk::ParamDef> parameterTable() {
    std::vector<zk::ParamDef> defs;
    for (const zk::plugin::ParamInfo& p : zk::plugin::kParams) {
        zk::ParamDef def;
        def.name = p.name;
        def.minValue = p.minValue;
        def.maxValue = p.maxValue;
        def.defaultValue = p.defaultValue;
        def.unit = unitOf(p.unit);
        def.isMeter = p.isMeter();
        defs.push_back(def);
    }
    return defs;
}

} // namespace

static_assert(TolvaLite::kBass == 0 && TolvaLite::kHigh == 1 && TolvaLite::kSurround == 2 &&
                  TolvaLite::kTube == 3 && TolvaLite::kTubeMeter == zk::plugin::kMeterId,
              "the effect's names for the table's IDs");

TolvaLite::TolvaLite(AudioComponentInstance instance, const AudioComponentDescription& description)
    : zk::AudioUnitBase(instance, description, parameterTable(), {}, {{1, 1}, {2, 2}}) {
    viewFactory = kTolvaLiteViewFactory;
}
