// The test bundles built for the window tests.
#pragma once

#include <string>

namespace zk::test {

// One of the test bundles, by the subtype that picks its view factory.
inline std::string testBundle(const char* subtype) {
    return std::string(ZK_EDITOR_TEST_BUNDLES) + "/" + subtype + ".component";
}

} // namespace zk::test
