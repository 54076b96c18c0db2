// A parameter listener on the process-wide registry that counts what it hears, synchronously.
#pragma once

#include "zkplatform/AudioUnitHost.h"
#include "zkplatform/Dispatch.h"

#include <vector>

namespace zk::test {

class ParamListener {
public:
    ParamListener(AudioComponentInstance unit, std::vector<AudioUnitParameterID> params) {
        ZKMainQueueDrain(); // nothing left over from an earlier test
        AUListenerCreate(&heard, this, nullptr, nullptr, 0.0f, &listener);
        for (AudioUnitParameterID id : params) {
            const AudioUnitParameter p{unit, id, kAudioUnitScope_Global, 0};
            AUListenerAddParameter(listener, nullptr, &p);
        }
    }
    ~ParamListener() { AUListenerDispose(listener); }
    ParamListener(const ParamListener&) = delete;
    ParamListener& operator=(const ParamListener&) = delete;

    std::vector<AudioUnitParameterID> ids;

private:
    static void heard(void* self, void*, const AudioUnitParameter* p, AudioUnitParameterValue) {
        static_cast<ParamListener*>(self)->ids.push_back(p->mParameterID);
    }
    AUParameterListenerRef listener = nullptr;
};

// Records property notifications as {id, scope, element} in arrival order.
struct PropertyLog {
    struct Entry {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        bool operator==(const Entry&) const = default;
    };
    static void proc(void* self, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement element) {
        static_cast<PropertyLog*>(self)->entries.push_back(Entry{id, scope, element});
    }
    std::vector<Entry> entries;
};

} // namespace zk::test
