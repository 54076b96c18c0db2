#include "render/OutputTarget.h"

#include "render/RenderError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::render {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

OutputTarget resolveOutputTarget(const std::string& given, const FileIdentity* input) {
    const auto refuse = [&](const std::string& why) {
        throw RenderError("cannot write " + quoted(given) + ": " + why);
    };
    OutputTarget target;
    target.given = given;
    target.path = given;

    struct stat st {};
    if (lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(given.c_str(), nullptr);
        const int failure = errno;
        if (real == nullptr && failure == ENOENT && stat(given.c_str(), &st) == 0) {
            // A link to an open descriptor without a path (/dev/stdout on a pipe, a deleted
            // file): it leads somewhere, but to nothing a render could replace.
            if (S_ISREG(st.st_mode)) refuse("it is a symbolic link to a deleted file");
            refuse(std::string("it is ") + (S_ISFIFO(st.st_mode) ? "a pipe" : kindOf(st.st_mode)) +
                   ", and only a regular file is replaced by a render");
        }
        if (real == nullptr)
            refuse(failure == ENOENT ? std::string("it is a symbolic link to a missing file")
                                     : std::strerror(failure));
        target.path = real;
        std::free(real);
    }
    if (stat(target.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) refuse(std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode))
            refuse(std::string("it is ") + kindOf(st.st_mode) +
                   ", and only a regular file is replaced by a render");
        if (input != nullptr && st.st_dev == input->device && st.st_ino == input->inode)
            refuse("it is the input file; give the output another name so the input is kept");
        if (access(target.path.c_str(), W_OK) != 0)
            refuse(std::string(std::strerror(errno)) + " (the file is not writable)");
        target.exists = true;
        target.mode = st.st_mode & 07777;
        target.owner = st.st_uid;
        target.group = st.st_gid;
    } else if (errno != ENOENT) {
        refuse(std::strerror(errno));
    }

    target.folder = folderOf(target.path);
    if (stat(target.folder.c_str(), &st) != 0) refuse(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) refuse(std::strerror(ENOTDIR));
    // The new file is made beside the old one and renamed over it: that needs the folder.
    if (access(target.folder.c_str(), W_OK | X_OK) != 0)
        refuse("the folder " + quoted(target.folder) + " is not writable (" + std::strerror(errno) +
               ")");
    return target;
}

} // namespace zk::render
