// The controlling half of a plug-in: its parameters as the host shows and automates them, its
// editor, and the handler through which it tells the host about edits and changes.
#pragma once

#include "Unknown.h"

#include <cstddef>

namespace zk::vst3 {

class IBStream;
class IPlugView;

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1, // an output: shown, never set from outside
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16, // the one parameter a host's bypass switch drives
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount; // 0 continuous, 1 a switch, n: n + 1 values
    ParamValue defaultNormalizedValue;
    UnitID unitId; // 0: the root unit
    int32 flags;
};

// IComponentHandler::restartComponent's flags.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2, // re-read every parameter value
    kLatencyChanged = 1 << 3,     // re-read getLatencySamples (the host reactivates)
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

// The view type createView is asked for.
inline constexpr CString kEditorViewType = "editor";

// Implemented by the host. Every call: [main].
class IComponentHandler : public FUnknown {
public:
    static constexpr Uid kIid{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6};

    // A gesture on one parameter: begin, any number of values, end.
    virtual tresult beginEdit(ParamID id) noexcept = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) noexcept = 0;
    virtual tresult endEdit(ParamID id) noexcept = 0;
    virtual tresult restartComponent(int32 flags) noexcept = 0;

protected:
    ~IComponentHandler() = default;
};

// Every call: [main].
class IEditController : public IPluginBase {
public:
    static constexpr Uid kIid{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E};

    // The processor's state (as its getState wrote it), to follow its values.
    virtual tresult setComponentState(IBStream* state) noexcept = 0;
    // The controller's own state (editor settings and the like).
    virtual tresult setState(IBStream* state) noexcept = 0;
    virtual tresult getState(IBStream* state) noexcept = 0;
    virtual int32 getParameterCount() noexcept = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) noexcept = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                          String128 string) noexcept = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string,
                                          ParamValue& valueNormalized) noexcept = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept = 0;
    virtual ParamValue getParamNormalized(ParamID id) noexcept = 0;
    // A value from the host (automation, state): shown, never sent back through the handler.
    virtual tresult setParamNormalized(ParamID id, ParamValue value) noexcept = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) noexcept = 0;
    // A new view (one reference for the caller), or null.
    virtual IPlugView* createView(FIDString name) noexcept = 0;

protected:
    ~IEditController() = default;
};

using KnobMode = int32;
enum KnobModes : KnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// Optional. Every call: [main].
class IEditController2 : public FUnknown {
public:
    static constexpr Uid kIid{0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038};

    virtual tresult setKnobMode(KnobMode mode) noexcept = 0;
    virtual tresult openHelp(TBool onlyCheck) noexcept = 0;
    virtual tresult openAboutBox(TBool onlyCheck) noexcept = 0;

protected:
    ~IEditController2() = default;
};

static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

} // namespace zk::vst3
