#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

#include "media.hpp"

namespace kestrel::media {

const std::vector<std::string>& sprite_keys() {
    static const std::vector<std::string> keys = {
        "short_infantry", "long_infantry", "chariot",       "archer",        "crossbow",
        "catapult",       "light_cavalry", "heavy_cavalry", "guard_cavalry", "bandit",
        "brigand",        "outlaw",        "band",          "beast",         "martial",
        "sorcerer",       "tribe",         "civilian",      "supply",        "status_confused"};
    return keys;
}

const std::vector<std::string>& terrain_ids() {
    static const std::vector<std::string> ids = {"plain",     "grass",    "forest", "mountain", "cliff",
                                                 "wasteland", "road",     "river",  "bridge",   "wall",
                                                 "house",     "fence",    "castle", "gate",     "closed_gate",
                                                 "granary",   "treasury", "fort",   "village",  "barracks"};
    return ids;
}

const std::vector<std::string>& cue_names() {
    static const std::vector<std::string> names = {
        "cursor",  "confirm", "cancel", "error",   "step",     "hit",       "hit_heavy",   "slash",
        "arrow",   "fire",    "water",  "rock",    "heal",     "morale_up", "morale_down", "confuse",
        "retreat", "victory", "defeat", "levelup", "treasure", "phase"};
    return names;
}

namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, std::string_view extension) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == extension) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The text of a line `key = "text"`, or none.
std::optional<std::string> quoted_value(std::string_view line, std::string_view key) {
    line = trim(line);
    if (!line.starts_with(key)) return std::nullopt;
    line = trim(line.substr(key.size()));
    if (!line.starts_with('=')) return std::nullopt;
    line = trim(line.substr(1));
    if (line.size() < 2 || line.front() != '"') return std::nullopt;
    const auto close = line.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(1, close - 1));
}

// The name after a drama command such as `@bg`, or none.
std::optional<std::string> command_argument(std::string_view line, std::string_view command) {
    line = trim(line);
    if (!line.starts_with(command)) return std::nullopt;
    line = line.substr(command.size());
    if (line.empty() || (line.front() != ' ' && line.front() != '\t')) return std::nullopt;
    line = trim(line);
    const auto end = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, end);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// Officers without a `portrait` use their id as their portrait key.
void officer_portraits(const std::filesystem::path& file, std::set<std::string>& out,
                       std::map<std::string, std::string>& classes) {
    bool inside = false;
    std::string id, portrait, klass;
    auto flush = [&] {
        if (!id.empty() || !portrait.empty()) {
            const std::string key = portrait.empty() ? id : portrait;
            out.insert(key);
            if (!klass.empty()) classes.emplace(key, klass);
        }
        id.clear();
        portrait.clear();
        klass.clear();
    };
    for (const std::string& line : lines_of(file)) {
        const std::string_view t = trim(line);
        if (t.starts_with('[')) {
            flush();
            inside = t == "[[officer]]" || t == "[[officers]]";
        } else if (inside) {
            if (auto v = quoted_value(t, "id")) id = *v;
            if (auto v = quoted_value(t, "portrait")) portrait = *v;
            if (auto v = quoted_value(t, "class")) klass = *v;
        }
    }
    flush();
}

}  // namespace

PackNeeds read_pack_needs(const std::filesystem::path& dir) {
    std::set<std::string> officers, backgrounds, tracks, effects, icons, duels;
    PackNeeds needs;
    // The scenes any pack may name, and the one the gallery shows.
    backgrounds = {"black", "camp",   "castle", "field", "mountain",
                   "night", "palace", "river",  "town",  "village"};
    // The battle screen's defaults and the tracks the shell plays.
    tracks = {"battle", "camp", "defeat", "ending", "enemy", "title", "victory"};
    // The effects the battle animation starts by name, and the icons the screens draw.
    effects = {"arrow", "confuse", "fire", "heal", "morale_down", "morale_up", "rock", "slash", "water"};
    icons = {"accessory",   "armor", "atk",  "confuse", "consumable", "def",           "earth",
             "exp",         "fire",  "gold", "heal",    "hp",         "lord",          "morale_down",
             "morale_up",   "move",  "mp",   "water",   "weapon",     "weather_clear", "weather_cloudy",
             "weather_rain"};
    officer_portraits(dir / "officers.toml", officers, needs.classes);
    for (const std::string& line : lines_of(dir / "rules" / "strategies.toml"))
        if (auto v = quoted_value(line, "fx"); v && !v->empty()) effects.insert(*v);
    for (const std::string& line : lines_of(dir / "rules" / "items.toml"))
        if (auto v = quoted_value(line, "icon"); v && !v->empty()) icons.insert(*v);
    for (const auto& file : files_in(dir / "battles", ".toml"))
        for (const std::string& line : lines_of(file))
            for (const char* key : {"bgm", "bgm_enemy"})
                if (auto v = quoted_value(line, key); v && !v->empty()) tracks.insert(*v);
    for (const auto& file : files_in(dir / "dramas", ".drama"))
        for (const std::string& line : lines_of(file)) {
            if (auto v = command_argument(line, "@bg")) backgrounds.insert(*v);
            if (auto v = command_argument(line, "@bgm")) tracks.insert(*v);
            // @duel left right [background]
            if (command_argument(line, "@duel")) {
                std::string_view rest = trim(line);
                int field = 0;
                while (!rest.empty()) {
                    const auto end = rest.find_first_of(" \t");
                    const std::string_view word = rest.substr(0, end);
                    if (field == 3 && word != "left" && word != "right") duels.insert(std::string(word));
                    ++field;
                    if (end == std::string_view::npos) break;
                    rest = trim(rest.substr(end));
                }
            }
        }
    needs.officers.assign(officers.begin(), officers.end());
    needs.backgrounds.assign(backgrounds.begin(), backgrounds.end());
    needs.tracks.assign(tracks.begin(), tracks.end());
    needs.effects.assign(effects.begin(), effects.end());
    needs.icons.assign(icons.begin(), icons.end());
    needs.duels.assign(duels.begin(), duels.end());
    return needs;
}

}  // namespace kestrel::media
