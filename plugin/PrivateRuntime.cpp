// Linked only into plug-in binaries that carry their own copy of the C++ runtime
// (cmake/ZkPluginBinary.cmake). That copy sets aside an emergency pool for exceptions thrown
// while memory is short (about 71 KB) when the binary loads, and nothing frees it: a host that
// loads and unloads the binary again and again would lose it every time. The runtime's own
// release hook frees it when the host unloads the binary; by then no code of ours runs.

namespace __gnu_cxx {
void __freeres();
}

namespace {

__attribute__((destructor)) void releaseRuntimePool() {
    __gnu_cxx::__freeres();
}

} // namespace
