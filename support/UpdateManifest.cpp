// The release manifest: which members are taken from it, and how they are stored.
#include "BoundedJson.h"
#include "DefaultsFile.h"
#include "UpdateCheckInternal.h"

#include <cmath>

namespace zk::ui::update::detail {

std::optional<Manifest> parseManifest(std::string_view body) {
    try {
        auto json = support::parseBoundedJson(body, kManifestMaxDepth);
        if (!json || !json->is_object()) return std::nullopt;
        auto version = json->find("version");
        if (version == json->end() || !version->is_string()) return std::nullopt;
        Manifest m;
        m.version = version->get<std::string>();
        if (auto url = json->find("url"); url != json->end() && url->is_string())
            m.url = url->get<std::string>();
        if (auto plugins = json->find("plugins"); plugins != json->end() && plugins->is_object())
            m.plugins = std::move(*plugins);
        return m;
    } catch (...) {
        return std::nullopt;
    }
}

bool storeManifest(const Manifest& manifest, support::UserDefaults& store, double now) {
    try {
        nlohmann::json values = {{kLatestKey, manifest.version}, {kCheckedAtKey, now}};
        std::vector<std::string> removals;
        if (manifest.url) values[kUrlKey] = *manifest.url;
        if (manifest.plugins)
            values[kPluginsKey] = *manifest.plugins;
        else
            removals.emplace_back(kPluginsKey);
        return store.setValues(values, removals);
    } catch (...) {
        return false;
    }
}

bool isDue(const support::UserDefaults& store, double now) {
    double checkedAt = 0.0; // absent or not a number: never checked
    try {
        // One read of the store for both keys.
        const support::DefaultsContent content = support::readDefaultsFile(store.path());
        if (content.status != support::DefaultsContent::Status::Store) return true;
        const auto& values = content.values;
        if (auto plugins = values.find(kPluginsKey);
            plugins == values.end() || !plugins->is_object())
            return true;
        if (auto at = values.find(kCheckedAtKey); at != values.end() && at->is_number())
            checkedAt = at->get<double>();
    } catch (...) {
        return true;
    }
    const double elapsed = now - checkedAt;
    return !(elapsed >= 0.0 && elapsed < kThrottleSeconds);
}

std::string builtInUrl() {
    return std::string("https://") + ZK_UPDATE_HOST + "/zelvik_sound_plugins/version.json";
}

} // namespace zk::ui::update::detail
