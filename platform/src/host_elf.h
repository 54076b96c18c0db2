// A look at a bundle's executable before the loader maps it. The loader trusts the file's
// tables: a library cut short (an interrupted copy, a full disk) gets mapped past its end and
// the first touch of a missing page kills the host with SIGBUS. Checking that every table and
// loaded segment lies inside the file turns that into an error the host can report.
#pragma once

#include <filesystem>
#include <string>

namespace zk::platform {

// Empty when the file is a whole 64-bit shared object for this processor; otherwise why not,
// in a few words ("cut short: ...", "not an ELF file", ...).
std::string elfProblem(const std::filesystem::path& file);

} // namespace zk::platform
