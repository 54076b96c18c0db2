// The one exception barrier of every format's C entry points, as the component's selectors
// have theirs: whatever escapes the body (in practice an allocation failure) becomes the
// format's failure answer, never std::terminate in the host.
#pragma once

#include <type_traits>
#include <utility>

namespace zk::plugin {

// The body's result, or `failure` when it throws.
template <typename R, typename Body> R guarded(R failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// A body without a result: an escaping exception is dropped.
template <typename Body> void guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

} // namespace zk::plugin
