// The bundle manifest (Contents/Resources/manifest.json): what it must hold and how it is
// checked. See platform/README.md for the format.
#pragma once

#include "zkplatform/AudioUnit.h"

#include <optional>
#include <string>
#include <string_view>

namespace zk::platform {

struct Manifest {
    std::string name;
    AudioComponentDescription description{};
    UInt32 version = 0; // major << 16 | minor << 8 | patch
    std::string factory;
    std::string executable;
};

// Parses and validates the manifest text; on failure returns nothing and says why in `error`.
std::optional<Manifest> parseManifest(std::string_view text, std::string& error);

// Four printable ASCII characters, packed big-endian as the platform's four-character codes.
std::optional<UInt32> fourCharCode(std::string_view text);

} // namespace zk::platform
