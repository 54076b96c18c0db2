// Construction, the parameter value store, parameter descriptions, the optional lock between
// two parameters and the property-listener list.
#include "AudioUnitBase.h"
#include "FloatFormat.h"
#include "adapter/HostCalls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zk {
namespace {

// Names are the derived class's own UTF-8 literals: failing to make one means no memory.
CFStringRef makeString(const char* text) {
    // A null name becomes an empty string. The caller owns the returned reference.
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, text != nullptr ? text : "",
                                              kCFStringEncodingUTF8);
    if (s == nullptr) throw std::bad_alloc();
    return s;
}

// Room for nine buffers: eight channels and one spare, as hosts expect of a scratch list.
AudioBufferList* allocateBufferList() {
    // AudioBufferList already ends in one AudioBuffer, so eight more make nine. calloc leaves the
    // buffer count at 0 and the data pointers null, and the block must be returned with std::free.
    void* p = std::calloc(1, sizeof(AudioBufferList) + 8 * sizeof(AudioBuffer));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<AudioBufferList*>(p);
}

bool isZero(float v) {
    return v == 0.0f;
} // true for +0 and -0

} // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// values must therefore be declared before params, which empties paramDefs by moving from it, and
// changedParams after params, whose size it reads.
AudioUnitBase::AudioUnitBase(AudioComponentInstance instance,
                             const AudioComponentDescription& description,
                             std::vector<ParamDef> paramDefs, std::vector<PresetDef> presetDefs_,
                             std::vector<AUChannelInfo> channelInfos_)
    : values(paramDefs.size()), instance_(instance), description_(description),
      params(std::move(paramDefs)), presetDefs(std::move(presetDefs_)),
      channelInfos(std::move(channelInfos_)), changedParams(params.size()) {
    for (size_t i = 0; i < params.size(); ++i)
        values[i].store(params[i].defaultValue, std::memory_order_seq_cst);
    inFormat = outFormat = scFormat = floatFormat(44100.0, 2);
    instrument = description_.componentType == kAudioUnitType_MusicDevice;
    midiCapable = instrument || description_.componentType == kAudioUnitType_MusicEffect;

    // The destructor does not run for a half-built object: what was made is released here.
    try {
        // With the room reserved, push_back cannot reallocate and throw, so a string just created
        // reaches a vector that releaseNames() walks.
        paramNames.reserve(params.size());
        paramUnitNames.reserve(params.size());
        factoryPresets.reserve(presetDefs.size());
        for (const ParamDef& p : params) {
            paramNames.push_back(makeString(p.name));
            paramUnitNames.push_back(p.unitName != nullptr ? makeString(p.unitName) : nullptr);
        }
        // A preset's number is its index, so three presets get 0, 1 and 2. readProperty() hands
        // out pointers to these records, so the vector must not grow or move them later.
        for (size_t i = 0; i < presetDefs.size(); ++i)
            factoryPresets.push_back(
                AUPreset{static_cast<SInt32>(i), makeString(presetDefs[i].name)});
        if (factoryPresets.empty()) {
            present = AUPreset{-1, makeString("Untitled")};
        } else {
            // present needs its own reference because releaseNames() releases the name once for
            // the factory entry and once for present.
            present = factoryPresets.front();
            CFRetain(present.presetName);
        }
        inputList = allocateBufferList();
        sidechainList = allocateBufferList();
    } catch (...) {
        // The exception can come before some of these exist. releaseNames() skips null names and
        // std::free accepts null, which works as long as the pointers start out null.
        releaseNames();
        std::free(inputList);
        std::free(sidechainList);
        throw;
    }
}

AudioUnitBase::~AudioUnitBase() {
    changeSignal.reset(); // no announcement may run once the unit is gone
    releaseNames();
    std::free(inputList);
    std::free(sidechainList);
}

// Gives back one reference per stored name without clearing the pointers, so it may run only once
// per object: from the constructor's catch block or from the destructor, which do not both run.
void AudioUnitBase::releaseNames() {
    for (CFStringRef s : paramNames)
        if (s != nullptr) CFRelease(s);
    for (CFStringRef s : paramUnitNames)
        if (s != nullptr) CFRelease(s);
    for (const AUPreset& p : factoryPresets)
        if (p.presetName != nullptr) CFRelease(p.presetName);
    if (present.presetName != nullptr) CFRelease(present.presetName);
}

void AudioUnitBase::handleMIDI(const MIDIEvent&) {}
double AudioUnitBase::tailTime() const {
    return 0.0;
}
double AudioUnitBase::latencySeconds() const {
    return 0.0;
}
// Zero means the unit has no such property: propertyInfo() then answers
// kAudioUnitErr_InvalidProperty and customProperty() is not called.
UInt32 AudioUnitBase::customPropertySize(AudioUnitPropertyID) const {
    return 0;
}
bool AudioUnitBase::customProperty(AudioUnitPropertyID, void*) {
    return false;
}
void AudioUnitBase::saveExtraState(CFMutableDictionaryRef) {}
void AudioUnitBase::restoreExtraState(CFDictionaryRef) {}
void AudioUnitBase::factoryPresetApplied(size_t) {}

// A value passes three steps: non-finite becomes the default, an active lock turns the locked
// parameter's value into 0, and the range clamp comes last, so 1.7 in a range of 0 to 1 is stored
// as 1. Because the clamp follows the lock, the locked parameter's range must contain 0. Writing a
// meter reports success but changes nothing.
OSStatus AudioUnitBase::setParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                     AudioUnitElement, float value, UInt32) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (!isValidParam(id)) return kAudioUnitErr_InvalidParameter;
    const ParamDef& def = params[id];
    if (def.isMeter) return noErr;
    // NaN would slip through both clamps below, because every ordering comparison with it is
    // false.
    if (!std::isfinite(value)) value = def.defaultValue;
    if (id == lockedParam && isValidParam(lockParam) &&
        values[lockParam].load(std::memory_order_relaxed) >= 0.5f)
        value = 0.0f;
    value = std::max(value, def.minValue);
    value = std::min(value, def.maxValue);
    values[id].store(value, std::memory_order_relaxed);
    // Switching the lock on also clears the locked parameter. The host did not ask for that second
    // change, so it is announced; a value already at 0 needs no announcement.
    if (id == lockParam && isValidParam(lockedParam) && value >= 0.5f &&
        !isZero(values[lockedParam].load(std::memory_order_relaxed))) {
        values[lockedParam].store(0.0f, std::memory_order_relaxed);
        notifyParameterAsync(lockedParam);
    }
    return noErr;
}

OSStatus AudioUnitBase::getParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                     AudioUnitElement, AudioUnitParameterValue* outValue) const {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (!isValidParam(id)) return kAudioUnitErr_InvalidParameter;
    if (outValue == nullptr) return paramErr;
    *outValue = values[id].load(std::memory_order_relaxed);
    return noErr;
}

void AudioUnitBase::fillParamInfo(UInt32 index, AudioUnitParameterInfo& info) const {
    std::memset(&info, 0, sizeof info);
    const ParamDef& def = params[index];
    if (def.name != nullptr)
        std::strncpy(info.name, def.name, sizeof info.name - 1); // the last byte stays 0
    info.unitName = paramUnitNames[index];
    info.clumpID = 0;
    info.cfNameString = paramNames[index];
    info.unit = def.unit;
    info.minValue = def.minValue;
    info.maxValue = def.maxValue;
    info.defaultValue = def.defaultValue;
    // The strings stay owned by the unit: CFNameRelease is never set.
    info.flags =
        def.isMeter ? kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasCFNameString |
                          kAudioUnitParameterFlag_MeterReadOnly
                    : kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                          kAudioUnitParameterFlag_HasCFNameString;
    if (index == lockParam) info.flags |= kAudioUnitParameterFlag_IsGlobalMeta;
}

// Puts the locked parameter back to 0 if a nonzero value got in beside an active lock, for
// instance when setParameter() read the lock just before another thread switched it on. Returns
// true only when it changed something, and announces nothing itself.
bool AudioUnitBase::enforceLock() {
    if (!isValidParam(lockParam) || !isValidParam(lockedParam)) return false;
    if (values[lockParam].load(std::memory_order_relaxed) < 0.5f ||
        isZero(values[lockedParam].load(std::memory_order_relaxed)))
        return false;
    values[lockedParam].store(0.0f, std::memory_order_relaxed);
    return true;
}

void AudioUnitBase::setLock(UInt32 lock, UInt32 locked) {
    // Without a signal notifyParameterAsync() does nothing, so it is created before the ids make
    // the lock active.
    if (!changeSignal)
        changeSignal = std::make_unique<host::MainThreadSignal>(&announceChangedParameters, this);
    lockParam = lock;
    lockedParam = locked;
}

void AudioUnitBase::notifyParameterAsync(AudioUnitParameterID id) const {
    if (!changeSignal) return;
    // The flag must be set before the signal is raised, or the announcement could run and find
    // nothing to do.
    changedParams[id].store(true, std::memory_order_release);
    changeSignal->raise();
}

void AudioUnitBase::announceChangedParameters(void* self) {
    const auto* unit = static_cast<const AudioUnitBase*>(self);
    // Each flag is cleared before its announcement, so a change arriving meanwhile sets it again
    // for another pass. Two changes to one parameter before this runs yield one announcement.
    for (UInt32 id = 0; id < unit->changedParams.size(); ++id)
        if (unit->changedParams[id].exchange(false, std::memory_order_acq_rel))
            host::announceParameterChange(unit->instance_, id);
}

void AudioUnitBase::announceAllParameters() const {
    host::announceParameterChange(instance_, kAUParameterListener_AnyParameter);
}

void AudioUnitBase::notify(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // The copy taken below fixes who is called: a listener removed by an earlier callback still
    // gets this delivery, and one added waits for the next.
    if (listeners.empty()) return;
    // Walk a copy, so a listener may add or remove listeners from inside its callback.
    for (const Listener& l : listeners.of(id))
        if (l.proc != nullptr) l.proc(l.userData, instance_, id, scope, element);
}

void AudioUnitBase::addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                        void* userData) {
    listeners.add(Listener{id, proc, userData});
}

void AudioUnitBase::removePropertyListener(AudioUnitPropertyID id,
                                           AudioUnitPropertyListenerProc proc) {
    listeners.remove(id, proc);
}

void AudioUnitBase::removePropertyListenerWithUserData(AudioUnitPropertyID id,
                                                       AudioUnitPropertyListenerProc proc,
                                                       void* userData) {
    listeners.remove(id, proc, userData);
}

} // namespace zk
