// Placeholder bodies until the real store, font registration and update check land.
#include "FontRegistration.h"
#include "UpdateCheck.h"
#include "UserDefaults.h"

#include <cstdlib>

namespace zk::support {

UserDefaults& UserDefaults::standard() {
    static UserDefaults store(std::string(std::getenv("HOME") ? std::getenv("HOME") : "") +
                              "/.config/zelvik/defaults.json");
    return store;
}
UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {}
std::optional<double> UserDefaults::number(std::string_view) const { return std::nullopt; }
std::optional<std::string> UserDefaults::string(std::string_view) const { return std::nullopt; }
std::optional<nlohmann::json> UserDefaults::dictionary(std::string_view) const {
    return std::nullopt;
}
bool UserDefaults::setNumber(std::string_view, double) { return false; }
bool UserDefaults::setString(std::string_view, std::string_view) { return false; }
bool UserDefaults::setDictionary(std::string_view, const nlohmann::json&) { return false; }
bool UserDefaults::remove(std::string_view) { return false; }

} // namespace zk::support

namespace zk::ui {
void registerBundleFonts() {}
void registerFontsIn(const std::string&) {}
} // namespace zk::ui

namespace zk::ui::update {
void check() {}
int32_t generation() { return 0; }
} // namespace zk::ui::update
