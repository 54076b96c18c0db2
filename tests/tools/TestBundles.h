// Bundles made on the fly from the delay-only test unit: another manifest around the same
// executable, or an executable cut short.
#pragma once

#include <string>

namespace zk::test {

// `folder`/Contents/x86_64-linux/DelayUnit.so (a copy of the test unit) and a manifest with
// the given type and "executable" (JSON text, so "Delay\\nUnit.so" holds a newline).
void makeBundle(const std::string& folder, const std::string& type,
                const std::string& executableJson);

// As above with the manifest's executable, then cut to `fraction` of its size.
void makeCutShortBundle(const std::string& folder, double fraction);

} // namespace zk::test
