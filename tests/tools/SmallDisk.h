// A folder on a disk of its own with room for a set number of bytes: a tmpfs mounted in a
// mount namespace of the test's own (a user namespace too when the test is not root), so the
// tool it starts sees it and nothing outside the test does.
#pragma once

#include <cstdint>
#include <string>

namespace zk::test {

class SmallDisk {
public:
    // `folder` must exist and be empty. ok() is false, with why(), when no namespace or tmpfs
    // can be had here.
    SmallDisk(const std::string& folder, int64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    std::string folder_;
    std::string why_;
};

} // namespace zk::test
