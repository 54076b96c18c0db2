// Helper process of the concurrency test: writes `count` numbers under "<prefix><i>" into the
// defaults file at `path`, one write per key. Exit status 0 when every write succeeded.
#include "UserDefaults.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    zk::support::UserDefaults store(argv[1]);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i)
        if (!store.setNumber(prefix + std::to_string(i), i)) return 1;
    return 0;
}
