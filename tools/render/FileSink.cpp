#include "render/FileSink.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::render {
namespace {

FileSink& sink(void* user) {
    return *static_cast<FileSink*>(user);
}

void keep(FileSink& s) {
    if (s.error == 0) s.error = errno;
}

sf_count_t length(void* user) {
    FileSink& s = sink(user);
    struct stat st {};
    if (fstat(s.fd, &st) != 0) {
        keep(s);
        return -1;
    }
    return st.st_size;
}

sf_count_t seek(sf_count_t offset, int whence, void* user) {
    FileSink& s = sink(user);
    const off_t at = lseek(s.fd, offset, whence);
    if (at < 0) keep(s);
    return at;
}

sf_count_t read(void* to, sf_count_t count, void* user) {
    FileSink& s = sink(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(s.fd, static_cast<char*>(to) + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) keep(s);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

sf_count_t write(const void* from, sf_count_t count, void* user) {
    FileSink& s = sink(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(s.fd, static_cast<const char*>(from) + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            keep(s);
            break;
        }
        done += put;
    }
    return done;
}

sf_count_t tell(void* user) {
    return seek(0, SEEK_CUR, user);
}

} // namespace

SF_VIRTUAL_IO FileSink::callbacks() {
    return {length, seek, read, write, tell};
}

} // namespace zk::render
