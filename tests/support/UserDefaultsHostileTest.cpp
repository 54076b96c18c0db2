// The defaults store on a desktop that works against it: another process sitting on the lock, a
// named pipe, a huge file or links where the store should be. The store is used on a host's
// main thread, so every call here must return within a bound; each runs under one in the test,
// and a call that does not return fails the test instead of stalling it.
#include "DefaultsFile.h"
#include "TempFolder.h"
#include "UserDefaults.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace zk::support {
namespace {

using nlohmann::json;
using test::readFile;
using test::TempFolder;
using test::writeFile;

constexpr double kBound = 5; // seconds; a store that blocks never returns at all

// Runs `call` on a thread and waits up to kBound for it. When it does not return, `unblock`
// releases it (the test cannot leave a thread stuck behind) and the result is false.
bool returnsPromptly(
    const std::function<void()>& call, const std::function<void()>& unblock = [] {}) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::duration<double>(kBound)) == std::future_status::ready)
        return true;
    unblock();
    done.wait();
    return false;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string setAsideIn(const std::string& folder) {
    for (const auto& name : namesIn(folder))
        if (name.rfind("defaults.json.corrupt-", 0) == 0) return folder + "/" + name;
    return {};
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An exclusive flock on the store's lock file, as a hung process would hold it. flock locks
// of two opens conflict even within one process, so holding it here is the same to the store.
class HeldLock {
public:
    explicit HeldLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() { release(); }
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

TEST(UserDefaultsHostile, LockHeldElsewhereNeitherBlocksNorLosesAWrite) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    writeFile(path, R"({"kept": "yes", "gone": 1, "k": 0})");
    HeldLock lock(path + ".lock");
    ASSERT_TRUE(lock.held());
    UserDefaults store(path);

    ASSERT_TRUE(returnsPromptly(
        [&] {
            EXPECT_TRUE(store.setNumber("k", 1));
            EXPECT_TRUE(store.setNumber("k", 2)); // the newest value per key is what lands
            EXPECT_TRUE(store.setString("s", "x"));
            EXPECT_TRUE(store.remove("gone"));
        },
        [&] { lock.release(); }));
    // Not written yet, but this process reads its own changes.
    EXPECT_EQ(json::parse(readFile(path)), json::parse(R"({"kept": "yes", "gone": 1, "k": 0})"));
    EXPECT_EQ(store.number("k"), 2.0);
    EXPECT_EQ(store.string("s"), "x");
    EXPECT_FALSE(store.number("gone"));
    EXPECT_EQ(store.string("kept"), "yes");
    EXPECT_FALSE(store.settle(0.3));

    // Once the lock is free the worker writes them all, in one piece, keeping the rest.
    lock.release();
    EXPECT_TRUE(store.settle(kBound));
    EXPECT_EQ(json::parse(readFile(path)), json::parse(R"({"kept": "yes", "k": 2, "s": "x"})"));
    EXPECT_EQ(UserDefaults(path).number("k"), 2.0);
}

TEST(UserDefaultsHostile, ExitWritesWhatItCanAndWaitsOnlyBriefly) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    {
        // Freed while the store is going away: its last attempt lands the change.
        HeldLock lock(path + ".lock");
        auto store = std::make_unique<UserDefaults>(path);
        ASSERT_TRUE(store->setNumber("late", 1));
        std::thread freeSoon([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            lock.release();
        });
        ASSERT_TRUE(returnsPromptly([&] { store.reset(); }, [&] { lock.release(); }));
        freeSoon.join();
        EXPECT_EQ(UserDefaults(path).number("late"), 1.0);
    }
    {
        // Still held when the store goes away: the exit waits only briefly, and the change
        // lands when the lock comes free while the process lives on.
        HeldLock lock(path + ".lock");
        auto store = std::make_unique<UserDefaults>(path);
        ASSERT_TRUE(store->setNumber("late", 2));
        ASSERT_TRUE(returnsPromptly([&] { store.reset(); }, [&] { lock.release(); }));
        EXPECT_EQ(UserDefaults(path).number("late"), 1.0);
        lock.release();
        EXPECT_TRUE(test::pollUntil(
            kBound, [&] { return UserDefaults(path).number("late") == 2.0; },
            std::chrono::milliseconds(10)));
    }
}

TEST(UserDefaultsHostile, NamedPipeInPlaceOfTheStoreIsSetAside) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A reader stuck in open() is released by a writer opening the pipe.
    auto openWriter = [&] { ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK)); };
    UserDefaults store(path);
    ASSERT_TRUE(returnsPromptly([&] { EXPECT_FALSE(store.number("k")); }, openWriter));
    ASSERT_TRUE(returnsPromptly([&] { EXPECT_TRUE(store.setNumber("k", 1)); }, openWriter));
    EXPECT_EQ(json::parse(readFile(path)), (json{{"k", 1}}));
    struct stat st {};
    const std::string aside = setAsideIn(dir.path());
    ASSERT_EQ(::lstat(aside.c_str(), &st), 0) << "the pipe is kept under another name";
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(UserDefaultsHostile, NamedPipeAsTheLockFileFailsTheWriteOnly) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    writeFile(path, R"({"k": 1})");
    ASSERT_EQ(::mkfifo((path + ".lock").c_str(), 0600), 0);
    UserDefaults store(path);
    ASSERT_TRUE(returnsPromptly(
        [&] {
            EXPECT_FALSE(store.setNumber("k", 2));
            EXPECT_EQ(store.number("k"), 1.0);
        },
        [&] { ::close(::open((path + ".lock").c_str(), O_RDONLY | O_NONBLOCK)); }));
    EXPECT_EQ(readFile(path), R"({"k": 1})");
}

TEST(UserDefaultsHostile, FileOverOneMebibyteIsNotReadAndIsSetAside) {
    // A valid store of exactly the limit is read; a byte more and it is not ours. A write that
    // would take the store past the limit is refused: the next read would find nothing.
    for (const std::size_t size : {kDefaultsMaxBytes, kDefaultsMaxBytes + 1}) {
        SCOPED_TRACE(size);
        TempFolder dir;
        const std::string path = dir / "defaults.json";
        std::string text = R"({"k": 1, "pad": ")";
        text += std::string(size - text.size() - 2, 'a') + "\"}";
        ASSERT_EQ(text.size(), size);
        writeFile(path, text);
        UserDefaults store(path);
        const bool read = size <= kDefaultsMaxBytes;
        EXPECT_EQ(store.number("k").has_value(), read);
        EXPECT_EQ(store.setNumber("n", 2), !read);
        const std::string aside = setAsideIn(dir.path());
        EXPECT_EQ(aside.empty(), read);
        if (read) {
            EXPECT_EQ(readFile(path), text);
            EXPECT_EQ(store.number("k"), 1.0);
        } else {
            EXPECT_EQ(json::parse(readFile(path)), (json{{"n", 2}}));
            EXPECT_EQ(readFile(aside), text);
        }
    }
}

// However often the store is found damaged, only the newest few files set aside are kept.
TEST(UserDefaultsHostile, OnlyTheNewestFilesSetAsideAreKept) {
    TempFolder dir;
    const std::string path = dir / "defaults.json";
    UserDefaults store(path);
    for (int k = 0; k < 8; ++k) {
        writeFile(path, "damaged " + std::to_string(k));
        ASSERT_TRUE(store.setNumber("k", k));
    }
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0)
            kept.push_back(readFile(entry.path()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"damaged 5", "damaged 6", "damaged 7"}));
    EXPECT_EQ(store.number("k"), 7.0);
}

class LinkedStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "config/zelvik");
        std::filesystem::create_directories(dir / "dotfiles/zelvik");
    }
    // The store's path, a link to `target` (relative to the config folder).
    std::string linkTo(const std::string& target) {
        EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        return path;
    }
    std::string readLink() const {
        std::error_code ec;
        return std::filesystem::read_symlink(path, ec).string();
    }

    TempFolder dir;
    const std::string path = dir / "config/zelvik/defaults.json";
    const std::string dotfile = dir / "dotfiles/zelvik/defaults.json";
};

TEST_F(LinkedStore, LinkToTheUsersOwnStoreIsWrittenThrough) {
    // Relative and through a second link, as dotfiles managers make them.
    writeFile(dotfile, R"({"old": 1})");
    ::chmod(dotfile.c_str(), 0640);
    ASSERT_EQ(::symlink("zelvik/defaults.json", (dir / "dotfiles/current").c_str()), 0);
    linkTo("../../dotfiles/current");
    UserDefaults store(path);
    EXPECT_EQ(store.number("old"), 1.0);
    ASSERT_TRUE(store.setNumber("new", 2));

    EXPECT_EQ(readLink(), "../../dotfiles/current");
    EXPECT_EQ(json::parse(readFile(dotfile)), json::parse(R"({"old": 1, "new": 2})"));
    EXPECT_EQ(modeOf(dotfile), 0640u);
    EXPECT_EQ(namesIn(dir / "dotfiles/zelvik"), std::vector<std::string>{"defaults.json"});
    EXPECT_EQ(namesIn(dir / "config/zelvik"),
              (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));

    // An empty target is a store too.
    writeFile(dotfile, "");
    ASSERT_TRUE(store.setNumber("again", 3));
    EXPECT_EQ(readLink(), "../../dotfiles/current");
    EXPECT_EQ(json::parse(readFile(dotfile)), (json{{"again", 3}}));
}

TEST_F(LinkedStore, LinkToAnythingElseIsSetAsideAndItsTargetLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make; // makes the target
        json kept;                                    // what the new file starts from
        bool needsRoot = false;                       // to give a file to someone else
    };
    const Case cases[] = {
        {"a system file", [](const std::string& t) { writeFile(t, "root:x:0:0::/root:/bin/sh\n"); },
         json::object()},
        {"a pipe", [](const std::string& t) { ::mkfifo(t.c_str(), 0600); }, json::object()},
        {"someone else's store",
         [](const std::string& t) {
             writeFile(t, R"({"theirs": 1})");
             ASSERT_EQ(::chown(t.c_str(), 65534, 65534), 0);
         },
         json{{"theirs", 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        std::filesystem::remove_all(dir / "config/zelvik");
        std::filesystem::create_directories(dir / "config/zelvik");
        const std::string target = dir / (std::string("target-") + c.name);
        c.make(target);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        linkTo(target);
        UserDefaults store(path);
        ASSERT_TRUE(returnsPromptly([&] { ASSERT_TRUE(store.setNumber("k", 1)); }));

        json expected = c.kept;
        expected["k"] = 1;
        EXPECT_EQ(json::parse(readFile(path)), expected);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(modeOf(path), 0600u);
        const std::string aside = setAsideIn(dir / "config/zelvik");
        EXPECT_EQ(std::filesystem::read_symlink(aside).string(), target);
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

TEST_F(LinkedStore, LinkLoopIsNeverWritten) {
    ASSERT_EQ(::symlink("defaults.json", path.c_str()), 0);
    UserDefaults store(path);
    EXPECT_FALSE(store.setNumber("k", 1));
    EXPECT_FALSE(store.number("k"));
    EXPECT_EQ(readLink(), "defaults.json");
}

} // namespace
} // namespace zk::support
