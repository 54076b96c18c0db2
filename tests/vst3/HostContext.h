// What the test host gives a plug-in to talk back: the application context passed to
// initialize (its name, and the messages and attribute lists it makes on request) and the
// component handler, which records every edit and restart request.
#pragma once

#include "HostObject.h"
#include "abi/Controller.h"
#include "abi/HostApplication.h"
#include "abi/Messages.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace zk::vst3::test {

class AttributeList : public SharedObject<IAttributeList> {
public:
    tresult setInt(AttrID id, int64 value) noexcept override;
    tresult getInt(AttrID id, int64& value) noexcept override;
    tresult setFloat(AttrID id, double value) noexcept override;
    tresult getFloat(AttrID id, double& value) noexcept override;
    tresult setString(AttrID id, const TChar* string) noexcept override;
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) noexcept override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) noexcept override;
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) noexcept override;

private:
    using Value = std::variant<int64, double, std::u16string, std::string>;
    template <typename T> tresult put(AttrID id, T value) noexcept;
    template <typename T> const T* find(AttrID id) const;
    std::map<std::string, Value> values_;
};

class Message : public SharedObject<IMessage> {
public:
    Message();
    ~Message() override;
    FIDString getMessageID() noexcept override { return id_.c_str(); }
    void setMessageID(FIDString id) noexcept override;
    IAttributeList* getAttributes() noexcept override { return attributes_; }

private:
    std::string id_;
    AttributeList* attributes_;
};

class HostApplication : public HostObject<IHostApplication> {
public:
    tresult getName(String128 name) noexcept override;
    tresult createInstance(TUID cid, TUID iid, void** obj) noexcept override;
    int messagesMade() const { return messages_; }

private:
    int messages_ = 0;
};

class ComponentHandler : public HostObject<IComponentHandler> {
public:
    struct Edit {
        char kind; // 'b'egin, 'p'erform, 'e'nd
        ParamID id;
        ParamValue value;
    };
    tresult beginEdit(ParamID id) noexcept override;
    tresult performEdit(ParamID id, ParamValue valueNormalized) noexcept override;
    tresult endEdit(ParamID id) noexcept override;
    tresult restartComponent(int32 flags) noexcept override;

    std::vector<Edit> edits;
    std::vector<int32> restarts; // the flags of each request, in order
};

// UTF-16 to UTF-8 for the ASCII and Latin text plug-ins put in names (a unit that is not
// ASCII comes out as '?'), up to the first zero or `max` units.
std::string narrow(const char16* text, size_t max);
// ASCII to UTF-16 with a terminating zero.
std::u16string widen(const std::string& text);

} // namespace zk::vst3::test
