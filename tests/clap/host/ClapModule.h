// A .clap file opened as a host opens it: dlopen, clap_entry's init() with the file's path, its
// plug-in factory; deinit() and dlclose when it goes.
#pragma once

#include "abi/Entry.h"

#include <memory>
#include <string>
#include <vector>

namespace zk::clap::test {

class ClapModule {
public:
    // The opened file, or null with the reason in `error`.
    static std::unique_ptr<ClapModule> open(const std::string& path, std::string* error);
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const std::string& path() const { return path_; }
    const clap_plugin_entry_t& entry() const { return *entry_; }
    const clap_plugin_factory_t* factory() const { return factory_; }
    // The factory's descriptors in index order (entries it answers null for are left out).
    std::vector<const clap_plugin_descriptor_t*> descriptors() const;
    // What is wrong with a descriptor ("" when nothing): missing id or name, a version that no
    // host can talk to, an unterminated feature list.
    static std::string descriptorProblem(const clap_plugin_descriptor_t& d);

private:
    ClapModule() = default;
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
    bool initialised_ = false;
};

} // namespace zk::clap::test
