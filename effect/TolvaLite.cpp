// The effect's parameter table and channel configurations.
#include "TolvaLite.h"

namespace {

zk::ParamDef knob(const char* name, float maxValue) {
    zk::ParamDef def;
    def.name = name;
    def.minValue = 0.0f;
    def.maxValue = maxValue;
    def.defaultValue = 0.0f;
    return def;
}

std::vector<zk::ParamDef> parameterTable() {
    zk::ParamDef meter;
    meter.name = "TUBE METER";
    meter.minValue = -20.0f;
    meter.maxValue = 3.0f;
    meter.defaultValue = -20.0f;
    meter.unit = kAudioUnitParameterUnit_Decibels;
    meter.isMeter = true; // written by the audio side, ignored when the host writes it
    return {knob("BASS", 6.0f), knob("HIGH", 6.0f), knob("SURROUND", 5.0f), knob("TUBE", 8.0f),
            meter};
}

} // namespace

TolvaLite::TolvaLite(AudioComponentInstance instance, const AudioComponentDescription& description)
    : zk::AudioUnitBase(instance, description, parameterTable(), {}, {{1, 1}, {2, 2}}) {
    viewFactory = kTolvaLiteViewFactory;
}
