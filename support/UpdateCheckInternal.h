// Pieces of the update check that tests reach directly, and the seams they use. Not part of
// the product surface.
#pragma once

#include "UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zk::ui::update::detail {

inline constexpr const char* kLatestKey = "ZELVIK.update.latest";
inline constexpr const char* kUrlKey = "ZELVIK.update.url";
inline constexpr const char* kPluginsKey = "ZELVIK.update.plugins";
inline constexpr const char* kCheckedAtKey = "ZELVIK.update.checkedAt";
// A stored manifest is not asked for again within this many seconds (12 hours).
inline constexpr double kThrottleSeconds = 43200.0;
// Deeper manifests are refused whole.
inline constexpr int kManifestMaxDepth = 32;
// What is kept of a manifest is small and flat, whatever the server sends: the store holds the
// user's settings too, and must stay well within its own size limit.
inline constexpr std::size_t kVersionMaxBytes = 256;  // a longer "version" refuses the manifest
inline constexpr std::size_t kUrlMaxBytes = 2048;     // a longer "url" is not taken
inline constexpr std::size_t kPluginsMaxEntries = 64; // products in "plugins"
inline constexpr std::size_t kPluginMaxFields = 32;   // members of one product's object
inline constexpr std::size_t kKeyMaxBytes = 128;      // of a product's name or a member's
inline constexpr std::size_t kTextMaxBytes = 1024;    // of a string value
inline constexpr std::size_t kListMaxItems = 16;      // of a list of plain values
inline constexpr std::size_t kPluginsMaxBytes = 64 * 1024; // the kept "plugins", as written

// An accepted manifest: the members that are kept.
struct Manifest {
    std::string version;
    std::optional<std::string> url; // when "url" is a string of at most kUrlMaxBytes
    // When "plugins" is an object: its products (at most kPluginsMaxEntries, in the manifest's
    // order, while they fit in kPluginsMaxBytes), each a plain value (string, number, boolean,
    // null) or an object of at most kPluginMaxFields members that are plain values or lists of
    // at most kListMaxItems plain values. Names and strings longer than their limits, and
    // anything nested deeper, are left out.
    std::optional<nlohmann::json> plugins;
};

// Any thread. Nothing unless `body` is a JSON object within kManifestMaxDepth whose "version"
// is a string of at most kVersionMaxBytes.
std::optional<Manifest> parseManifest(std::string_view body);

// Main thread. Stores the manifest with `now` (seconds since 1 January 2001 UTC) as the time of
// the check, in one write; false when the store could not be written.
bool storeManifest(const Manifest& manifest, support::UserDefaults& store, double now);

// Whether the built-in manifest may be asked for now: always before the first stored manifest
// (no "plugins" value), otherwise once 12 hours have passed since "checkedAt". A "checkedAt" in
// the future (a clock set back, a bogus value) does not hold the check back.
bool isDue(const support::UserDefaults& store, double now);

// https://<ZK_UPDATE_HOST>/zelvik_sound_plugins/version.json
std::string builtInUrl();

} // namespace zk::ui::update::detail

namespace zk::ui::update::testing {

// Main thread. Cancels a request in flight and forgets that check() ran in this process.
void reset();
// Main thread. Waits up to `seconds` for a request in flight to end, then runs what it queued on
// the main queue. True when no request is left running.
bool finish(double seconds);
// The defaults the check reads and writes (null: the user's standard store).
void setStore(support::UserDefaults* store);
// The clock, in seconds since 1 January 2001 UTC (null: the system clock).
void setClock(double (*now)());
// Replaces the built-in URL ("" restores it).
void setBuiltInUrl(std::string url);
// The transfer's time limit (0 restores 15 seconds).
void setTimeout(double seconds);

} // namespace zk::ui::update::testing
