#include "HostContext.h"

#include <cstring>

namespace zk::vst3::test {

std::string narrow(const char16* text, size_t max) {
    std::string out;
    for (size_t i = 0; i < max && text[i] != 0; ++i)
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

std::u16string widen(const std::string& text) {
    std::u16string out;
    for (const char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

template <typename T> tresult AttributeList::put(AttrID id, T value) noexcept {
    if (id == nullptr) return kInvalidArgument;
    try {
        values_[id] = Value(std::move(value));
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

template <typename T> const T* AttributeList::find(AttrID id) const {
    if (id == nullptr) return nullptr;
    const auto it = values_.find(id);
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
}

tresult AttributeList::setInt(AttrID id, int64 value) noexcept {
    return put(id, value);
}
tresult AttributeList::getInt(AttrID id, int64& value) noexcept {
    const int64* v = find<int64>(id);
    if (v == nullptr) return kResultFalse;
    value = *v;
    return kResultOk;
}
tresult AttributeList::setFloat(AttrID id, double value) noexcept {
    return put(id, value);
}
tresult AttributeList::getFloat(AttrID id, double& value) noexcept {
    const double* v = find<double>(id);
    if (v == nullptr) return kResultFalse;
    value = *v;
    return kResultOk;
}
tresult AttributeList::setString(AttrID id, const TChar* string) noexcept {
    if (string == nullptr) return kInvalidArgument;
    try {
        return put(id, std::u16string(string));
    } catch (...) {
        return kOutOfMemory;
    }
}
tresult AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) noexcept {
    const std::u16string* v = find<std::u16string>(id);
    const auto units = static_cast<uint32>(sizeInBytes / sizeof(TChar));
    if (v == nullptr || string == nullptr || units == 0) return kResultFalse;
    const size_t n = std::min<size_t>(v->size(), units - 1);
    std::memcpy(string, v->data(), n * sizeof(TChar));
    string[n] = 0;
    return kResultOk;
}
tresult AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) noexcept {
    if (data == nullptr && sizeInBytes > 0) return kInvalidArgument;
    try {
        return put(id, std::string(static_cast<const char*>(data), sizeInBytes));
    } catch (...) {
        return kOutOfMemory;
    }
}
tresult AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) noexcept {
    const std::string* v = find<std::string>(id);
    if (v == nullptr) return kResultFalse;
    data = v->data();
    sizeInBytes = static_cast<uint32>(v->size());
    return kResultOk;
}

Message::Message() : attributes_(new AttributeList) {}
Message::~Message() {
    attributes_->release();
}
void Message::setMessageID(FIDString id) noexcept {
    try {
        id_ = id != nullptr ? id : "";
    } catch (...) {
    }
}

tresult HostApplication::getName(String128 name) noexcept {
    if (name == nullptr) return kInvalidArgument;
    const std::u16string text = u"TolvaLite test host";
    std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(char16));
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    FUnknown* made = nullptr;
    try {
        if (sameUid(cid, IMessage::kIid)) {
            made = static_cast<IMessage*>(new Message);
            ++messages_;
        } else if (sameUid(cid, IAttributeList::kIid)) {
            made = static_cast<IAttributeList*>(new AttributeList);
        } else {
            return kNoInterface;
        }
    } catch (...) {
        return kOutOfMemory;
    }
    const tresult r = made->queryInterface(iid, obj);
    made->release();
    return r;
}

namespace {
template <typename List, typename Item> tresult record(List& list, Item item) noexcept {
    try {
        list.push_back(item);
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}
} // namespace

tresult ComponentHandler::beginEdit(ParamID id) noexcept {
    return record(edits, Edit{'b', id, 0});
}
tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) noexcept {
    return record(edits, Edit{'p', id, valueNormalized});
}
tresult ComponentHandler::endEdit(ParamID id) noexcept {
    return record(edits, Edit{'e', id, 0});
}
tresult ComponentHandler::restartComponent(int32 flags) noexcept {
    return record(restarts, flags);
}

} // namespace zk::vst3::test
