#include "kestrel/game/store/settings.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "kestrel/game/store/storage.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game::store {
namespace {

constexpr std::uint8_t kMaxVolume = 100;
constexpr std::uint8_t kFirstQuickSlot = 1;
constexpr std::uint8_t kLastQuickSlot = 4;

void normalise(Settings& s) {
    for (std::uint8_t* volume : {&s.master_volume, &s.bgm_volume, &s.sfx_volume})
        *volume = std::min(*volume, kMaxVolume);
    s.quick_slot = std::min(std::max(s.quick_slot, kFirstQuickSlot), kLastQuickSlot);
    if (s.original_dir && text::trim(*s.original_dir).empty()) s.original_dir.reset();
    if (!s.original_dir) s.original_mode = false;
}

// One key per line in declaration order, two spaces in, no line feed after the closing brace.
std::string settings_text(const Settings& settings) {
    std::string out = "{";
    bool first = true;
    read::for_each(read::description_of<Settings>.fields, [&](const auto& field) {
        if (!first) out += ',';
        first = false;
        out += "\n  ";
        json::append_quoted(out, field.key);
        out += ": ";
        out += json::to_text(field.get(settings));
    });
    out += "\n}";
    return out;
}

}  // namespace

SettingsLoad Settings::load(const Storage& storage) {
    auto stored = storage.read(kSettingsKey);
    if (!stored) {
        return {Settings{}, fmt::format("cannot read settings, using defaults: {}", stored.error().text())};
    }
    if (!stored->has_value()) return {Settings{}, std::nullopt};

    // A record's own key given twice is a fault; keys it does not know may repeat like any skipped value.
    const json::ParseOptions options{json::DuplicateKeys::reject, json::json_keys_of<Settings>};
    auto read = json::from_text<Settings>(**stored, options);
    if (!read)
        return {Settings{}, fmt::format("settings are corrupt, using defaults: {}", read.error().text()),
                true};
    normalise(*read);
    return {std::move(*read), std::nullopt};
}

std::expected<void, StorageError> Settings::save(Storage& storage) const {
    return storage.write(kSettingsKey, settings_text(*this));
}

}  // namespace kestrel::game::store
