// Our declarations of the VST3 interfaces against the format's published binary interface:
// every method in its table slot, every identifier's bytes, the numbers that cross the
// boundary. (Record sizes and offsets are asserted at compile time beside each record.)
#include "abi/Component.h"
#include "abi/Controller.h"
#include "abi/Events.h"
#include "abi/Factory.h"
#include "abi/HostApplication.h"
#include "abi/Messages.h"
#include "abi/ParameterChanges.h"
#include "abi/Processor.h"
#include "abi/RunLoop.h"
#include "abi/Stream.h"
#include "abi/View.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zk::vst3 {
namespace {

// The table slot of a virtual method, from its member pointer as the Itanium C++ ABI holds it
// on x86-64: {1 + byte offset in the table, this-adjustment 0}. -1 for anything else.
template <typename Method> long slotOf(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &method, sizeof words);
    if (words[1] != 0 || (words[0] & 1) == 0) return -1;
    return static_cast<long>((words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

template <typename... Methods> std::vector<long> slotsOf(Methods... methods) {
    return {slotOf(methods)...};
}

// first, first + 1, ... for `count` methods.
std::vector<long> consecutive(long first, size_t count) {
    std::vector<long> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = first + static_cast<long>(i);
    return v;
}

// Each interface's methods in the order the format publishes them; an interface's own methods
// follow its base's (FUnknown: 3 slots, IPluginBase: 5, IPluginFactory: 7, IPluginFactory2: 8).
TEST(Vst3Abi, EveryMethodSitsInItsPublishedSlot) {
    struct Case {
        const char* name;
        long first;
        std::vector<long> slots;
    };
    const std::vector<Case> cases = {
        {"FUnknown", 0, slotsOf(&FUnknown::queryInterface, &FUnknown::addRef, &FUnknown::release)},
        {"IPluginBase", 3, slotsOf(&IPluginBase::initialize, &IPluginBase::terminate)},
        {"IPluginFactory", 3,
         slotsOf(&IPluginFactory::getFactoryInfo, &IPluginFactory::countClasses,
                 &IPluginFactory::getClassInfo, &IPluginFactory::createInstance)},
        {"IPluginFactory2", 7, slotsOf(&IPluginFactory2::getClassInfo2)},
        {"IPluginFactory3", 8,
         slotsOf(&IPluginFactory3::getClassInfoUnicode, &IPluginFactory3::setHostContext)},
        {"IComponent", 5,
         slotsOf(&IComponent::getControllerClassId, &IComponent::setIoMode,
                 &IComponent::getBusCount, &IComponent::getBusInfo, &IComponent::getRoutingInfo,
                 &IComponent::activateBus, &IComponent::setActive, &IComponent::setState,
                 &IComponent::getState)},
        {"IAudioProcessor", 3,
         slotsOf(&IAudioProcessor::setBusArrangements, &IAudioProcessor::getBusArrangement,
                 &IAudioProcessor::canProcessSampleSize, &IAudioProcessor::getLatencySamples,
                 &IAudioProcessor::setupProcessing, &IAudioProcessor::setProcessing,
                 &IAudioProcessor::process, &IAudioProcessor::getTailSamples)},
        {"IProcessContextRequirements", 3,
         slotsOf(&IProcessContextRequirements::getProcessContextRequirements)},
        {"IParamValueQueue", 3,
         slotsOf(&IParamValueQueue::getParameterId, &IParamValueQueue::getPointCount,
                 &IParamValueQueue::getPoint, &IParamValueQueue::addPoint)},
        {"IParameterChanges", 3,
         slotsOf(&IParameterChanges::getParameterCount, &IParameterChanges::getParameterData,
                 &IParameterChanges::addParameterData)},
        {"IEventList", 3,
         slotsOf(&IEventList::getEventCount, &IEventList::getEvent, &IEventList::addEvent)},
        {"IComponentHandler", 3,
         slotsOf(&IComponentHandler::beginEdit, &IComponentHandler::performEdit,
                 &IComponentHandler::endEdit, &IComponentHandler::restartComponent)},
        {"IEditController", 5,
         slotsOf(&IEditController::setComponentState, &IEditController::setState,
                 &IEditController::getState, &IEditController::getParameterCount,
                 &IEditController::getParameterInfo, &IEditController::getParamStringByValue,
                 &IEditController::getParamValueByString, &IEditController::normalizedParamToPlain,
                 &IEditController::plainParamToNormalized, &IEditController::getParamNormalized,
                 &IEditController::setParamNormalized, &IEditController::setComponentHandler,
                 &IEditController::createView)},
        {"IEditController2", 3,
         slotsOf(&IEditController2::setKnobMode, &IEditController2::openHelp,
                 &IEditController2::openAboutBox)},
        {"IAttributeList", 3,
         slotsOf(&IAttributeList::setInt, &IAttributeList::getInt, &IAttributeList::setFloat,
                 &IAttributeList::getFloat, &IAttributeList::setString, &IAttributeList::getString,
                 &IAttributeList::setBinary, &IAttributeList::getBinary)},
        {"IMessage", 3,
         slotsOf(&IMessage::getMessageID, &IMessage::setMessageID, &IMessage::getAttributes)},
        {"IConnectionPoint", 3,
         slotsOf(&IConnectionPoint::connect, &IConnectionPoint::disconnect,
                 &IConnectionPoint::notify)},
        {"IBStream", 3,
         slotsOf(&IBStream::read, &IBStream::write, &IBStream::seek, &IBStream::tell)},
        {"IHostApplication", 3,
         slotsOf(&IHostApplication::getName, &IHostApplication::createInstance)},
        {"IPlugView", 3,
         slotsOf(&IPlugView::isPlatformTypeSupported, &IPlugView::attached, &IPlugView::removed,
                 &IPlugView::onWheel, &IPlugView::onKeyDown, &IPlugView::onKeyUp,
                 &IPlugView::getSize, &IPlugView::onSize, &IPlugView::onFocus, &IPlugView::setFrame,
                 &IPlugView::canResize, &IPlugView::checkSizeConstraint)},
        {"IPlugFrame", 3, slotsOf(&IPlugFrame::resizeView)},
        {"IPlugViewContentScaleSupport", 3,
         slotsOf(&IPlugViewContentScaleSupport::setContentScaleFactor)},
        {"IEventHandler", 3, slotsOf(&Linux::IEventHandler::onFDIsSet)},
        {"ITimerHandler", 3, slotsOf(&Linux::ITimerHandler::onTimer)},
        {"IRunLoop", 3,
         slotsOf(&Linux::IRunLoop::registerEventHandler, &Linux::IRunLoop::unregisterEventHandler,
                 &Linux::IRunLoop::registerTimer, &Linux::IRunLoop::unregisterTimer)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slots, consecutive(c.first, c.slots.size())) << c.name;
    // Inherited methods keep their base's slots.
    EXPECT_EQ(slotOf(&IComponent::initialize), 3);
    EXPECT_EQ(slotOf(&IEditController::terminate), 4);
    EXPECT_EQ(slotOf(&IPluginFactory3::createInstance), 6);
}

// The bytes of an identifier published as "l1 l2 l3 l4" (hexadecimal words): each word most
// significant byte first, as on every platform but Windows.
std::string bytesOfPublished(const char* words) {
    unsigned w[4] = {};
    EXPECT_EQ(std::sscanf(words, "%x %x %x %x", &w[0], &w[1], &w[2], &w[3]), 4) << words;
    std::string bytes;
    for (unsigned word : w)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((word >> shift) & 0xFFu);
    return bytes;
}

std::string bytesOf(const Uid& uid) {
    return std::string(uid.bytes, sizeof uid.bytes);
}

TEST(Vst3Abi, InterfaceIdentifiersAreThePublishedOnes) {
    const struct {
        const char* name;
        Uid uid;
        const char* published;
    } cases[] = {
        {"FUnknown", FUnknown::kIid, "00000000 00000000 C0000000 00000046"},
        {"IPluginBase", IPluginBase::kIid, "22888DDB 156E45AE 8358B348 08190625"},
        {"IPluginFactory", IPluginFactory::kIid, "7A4D811C 52114A1F AED9D2EE 0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::kIid, "0007B650 F24B4C0B A464EDB9 F00B2ABB"},
        {"IPluginFactory3", IPluginFactory3::kIid, "4555A2AB C1234E57 9B122910 36878931"},
        {"IComponent", IComponent::kIid, "E831FF31 F2D54301 928EBBEE 25697802"},
        {"IAudioProcessor", IAudioProcessor::kIid, "42043F99 B7DA453C A569E79D 9AAEC33D"},
        {"IProcessContextRequirements", IProcessContextRequirements::kIid,
         "2A654303 EF764E3D 95B5FE83 730EF6D0"},
        {"IParamValueQueue", IParamValueQueue::kIid, "01263A18 ED074F6F 98C9D356 4686F9BA"},
        {"IParameterChanges", IParameterChanges::kIid, "A4779663 0BB64A56 B44384A8 466FEB9D"},
        {"IEventList", IEventList::kIid, "3A2C4214 346349FE B2C4F397 B9695A44"},
        {"IComponentHandler", IComponentHandler::kIid, "93A0BEA3 0BD045DB 8E890B0C C1E46AC6"},
        {"IEditController", IEditController::kIid, "DCD7BBE3 7742448D A874AACC 979C759E"},
        {"IEditController2", IEditController2::kIid, "7F4EFE59 F3204967 AC27A3AE AFB63038"},
        {"IAttributeList", IAttributeList::kIid, "1E5F0AEB CC7F4533 A2544011 38AD5EE4"},
        {"IMessage", IMessage::kIid, "936F033B C6C047DB BB0882F8 13C1E613"},
        {"IConnectionPoint", IConnectionPoint::kIid, "70A4156F 6E6E4026 989148BF AA60D8D1"},
        {"IBStream", IBStream::kIid, "C3BF6EA2 30994752 9B6BF990 1EE33E9B"},
        {"IHostApplication", IHostApplication::kIid, "58E595CC DB2D4969 8B6AAF8C 36A664E5"},
        {"IPlugView", IPlugView::kIid, "5BC32507 D06049EA A6151B52 2B755B29"},
        {"IPlugFrame", IPlugFrame::kIid, "367FAF01 AFA94693 8D4DA2A0 ED0882A3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::kIid,
         "65ED9690 8AC44525 8AADEF7A 72EA703F"},
        {"IEventHandler", Linux::IEventHandler::kIid, "561E65C9 13A0496F 813A2C35 654D7983"},
        {"ITimerHandler", Linux::ITimerHandler::kIid, "10BDD94F 41424774 821FAD8F ECA72CA9"},
        {"IRunLoop", Linux::IRunLoop::kIid, "18C35366 97764F1A 9C5B8385 7A871389"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(c.uid), bytesOfPublished(c.published)) << c.name;
    // Two spelled out byte by byte, the order the words come in on Linux.
    EXPECT_EQ(bytesOf(FUnknown::kIid),
              std::string("\x00\x00\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    EXPECT_EQ(bytesOf(IComponent::kIid),
              std::string("\xE8\x31\xFF\x31\xF2\xD5\x43\x01\x92\x8E\xBB\xEE\x25\x69\x78\x02", 16));
}

TEST(Vst3Abi, NumbersCrossingTheBoundaryAreThePublishedOnes) {
    // Result codes: the set every platform but Windows uses.
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultTrue, 0);
    EXPECT_EQ(kResultFalse, 1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
    EXPECT_EQ(kInternalError, 4);
    EXPECT_EQ(kNotInitialized, 5);
    EXPECT_EQ(kOutOfMemory, 6);

    EXPECT_EQ(SpeakerArr::kMono, 0x80000u);
    EXPECT_EQ(SpeakerArr::kStereo, 0x3u);
    EXPECT_EQ(channelCount(SpeakerArr::kMono), 1);
    EXPECT_EQ(channelCount(SpeakerArr::kStereo), 2);
    EXPECT_EQ(kAudio, 0);
    EXPECT_EQ(kEvent, 1);
    EXPECT_EQ(kInput, 0);
    EXPECT_EQ(kOutput, 1);
    EXPECT_EQ(kMain, 0);
    EXPECT_EQ(kAux, 1);
    EXPECT_EQ(kSample32, 0);
    EXPECT_EQ(kSample64, 1);
    EXPECT_EQ(kRealtime, 0);
    EXPECT_EQ(kOffline, 2);
    EXPECT_EQ(kParamValuesChanged, 0x4);
    EXPECT_EQ(kLatencyChanged, 0x8);
    EXPECT_EQ(ParameterInfo::kCanAutomate, 0x1);
    EXPECT_EQ(ParameterInfo::kIsReadOnly, 0x2);
    EXPECT_EQ(ParameterInfo::kIsBypass, 0x10000);
    EXPECT_EQ(PFactoryInfo::kUnicode, 0x10);
    EXPECT_EQ(PClassInfo::kManyInstances, 0x7FFFFFFF);
    EXPECT_EQ(BusInfo::kDefaultActive, 0x1u);
    EXPECT_STREQ(kPlatformTypeX11EmbedWindowID, "X11EmbedWindowID");
    EXPECT_STREQ(kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ(kVstComponentControllerClass, "Component Controller Class");
}

} // namespace
} // namespace zk::vst3
