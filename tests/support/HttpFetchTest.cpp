/*
 * Checks which URLs the fetcher accepts, and that starting a refused one returns false, leaves
 * nothing to wait for and never calls the callback.
 */
#include "HttpFetch.h"

#include <gtest/gtest.h>

namespace zk::support {
namespace {

TEST(HttpFetch, OnlyHttpUrlsThatMayResolveAreFetched) {
    // The scheme must be http or https in either case. A host whose last label is invalid is
    // refused, also in capitals or with a trailing dot, while invalid.example.org passes because
    // the label comes first there.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/zelvik_sound_plugins/version.json", true},
        {"HTTP://127.0.0.1:8080/v.json", true},
        {"https://updates.zelvik.invalid/zelvik_sound_plugins/version.json", false},
        {"https://UPDATES.ZELVIK.INVALID./v.json", false},
        {"http://invalid/v.json", false},
        {"https://invalid.example.org/v.json", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/v.json", false},
        {"//example.org/v.json", false},
        {"example.org/v.json", false},
        {"", false},
    };
    for (const auto& [url, fetchable] : cases)
        EXPECT_EQ(isFetchableUrl(url), fetchable) << url;
}

TEST(HttpFetch, RefusedUrlStartsNoWorker) {
    HttpFetch fetch;
    bool called = false;
    EXPECT_FALSE(fetch.start("https://updates.zelvik.invalid/v.json", {},
                             [&](std::optional<std::string>) { called = true; }));
    EXPECT_TRUE(fetch.wait(0));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace zk::support
