// Bundle manifests from arbitrary bytes: the parser either accepts a manifest whose fields
// all keep their rules or refuses it with a message, and never crashes.
#include "host_manifest.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto manifest = zk::platform::parseManifest(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (manifest) {
        if (manifest->name.empty() || manifest->factory.empty() || manifest->executable.empty() ||
            manifest->executable.find('/') != std::string::npos ||
            manifest->executable.find("..") != std::string::npos || !error.empty())
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
