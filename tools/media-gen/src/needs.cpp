/*
 * Works out which media a game pack asks for. The first three functions hand out fixed lists and
 * read no files. The rest scans the pack directory: TOML tables are parsed for portraits, effects,
 * icons and music, and drama scripts are searched line by line for commands. Names found there
 * join a built-in starting set, and each ordered set is then copied into a vector of the result.
 * Missing files or directories add nothing, so a partial pack still gives an answer.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "kestrel/toml/parse.hpp"
#include "media.hpp"

namespace kestrel::media {

const std::vector<std::string>& sprite_keys() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference. The two lists below work the same way.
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
    // A file that cannot be opened yields no lines. Where the platform does not translate line
    // ends, a carriage return stays on each line and trim removes it later.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, std::string_view extension) {
    std::vector<std::filesystem::path> out;
    // The directory iterator would throw on a missing directory, so a pack without one is answered
    // with an empty list here.
    if (!std::filesystem::is_directory(dir)) return out;
    // Looks at this directory only, not at subdirectories. The extension is compared with its dot
    // and in exact case.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == extension) out.push_back(entry.path());
    // Directory order is unspecified; sorting makes the reading order the same on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns a view into the same characters, so the string behind it must outlive the result.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The name after a drama command such as `@bg`, or none.
std::optional<std::string> command_argument(std::string_view line, std::string_view command) {
    line = trim(line);
    if (!line.starts_with(command)) return std::nullopt;
    line = line.substr(command.size());
    // A blank must follow the command. For the line `@bgm march` and the command `@bg`, the rest
    // is `m march`, which starts with `m`, so the longer command is not taken for the shorter one.
    if (line.empty() || (line.front() != ' ' && line.front() != '\t')) return std::nullopt;
    line = trim(line);
    const auto end = line.find_first_of(" \t");
    // With no further blank `end` is npos, and substr then takes the whole rest.
    const std::string_view name = line.substr(0, end);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// The root table of a TOML file; a file that is missing or does not parse asks for nothing.
std::optional<toml::Document> read_toml(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Drops a UTF-8 byte order mark, three bytes long, so that the parser starts at the first real
    // character.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    auto doc = toml::parse(text);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// The text under `key`, or empty.
std::string_view text_at(toml::Table table, std::string_view key) {
    // A value that is not a string counts as absent. Callers copy the returned view into a set or
    // map while the parsed document is still alive.
    const toml::Value* value = table.find(key);
    return value && value->is_string() ? value->as_string() : std::string_view();
}

// The tables of the array of tables `key` in the file's root.
std::vector<toml::Table> entries(const toml::Document& doc, std::string_view key) {
    std::vector<toml::Table> out;
    const toml::Value* list = doc.root().as_table().find(key);
    // A missing key or one that is not an array gives an empty list, and elements that are not
    // tables are skipped, so callers can loop without checks.
    if (!list || !list->is_array()) return out;
    for (const toml::Value& v : list->as_array())
        if (v.is_table()) out.push_back(v.as_table());
    return out;
}

// Officers without a `portrait` use their id as their portrait key.
void officer_portraits(const std::filesystem::path& file, std::set<std::string>& out,
                       std::map<std::string, std::string>& classes) {
    const auto doc = read_toml(file);
    if (!doc) return;
    for (const toml::Table officer : entries(*doc, "officer")) {
        const std::string_view id = text_at(officer, "id"), portrait = text_at(officer, "portrait");
        // With neither text there is nothing to use as a key.
        if (id.empty() && portrait.empty()) continue;
        // An officer with id `a1` and portrait `p7` gets the key `p7`; without the portrait the
        // key is `a1`.
        const std::string key(portrait.empty() ? id : portrait);
        out.insert(key);
        // emplace keeps the first entry. If two officers share `p7`, with class `archer` and then
        // `bandit`, the map keeps `archer`. An officer without a class still adds its key to the
        // set but nothing to the map.
        if (const std::string_view klass = text_at(officer, "class"); !klass.empty())
            classes.emplace(key, klass);
    }
}

// The non-empty texts under `key` of the entries of the array of tables `list`.
void texts_of_entries(const std::filesystem::path& file, std::string_view list, std::string_view key,
                      std::set<std::string>& out) {
    const auto doc = read_toml(file);
    if (!doc) return;
    for (const toml::Table entry : entries(*doc, list))
        if (const std::string_view text = text_at(entry, key); !text.empty()) out.emplace(text);
}

}  // namespace

PackNeeds read_pack_needs(const std::filesystem::path& dir) {
    // Sets merge names that turn up in several files or are already built in. Officers and duels
    // start empty, so they hold only what the pack itself names.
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
    // Classes go straight into the result; the portrait keys pass through a set first.
    officer_portraits(dir / "officers.toml", officers, needs.classes);
    texts_of_entries(dir / "rules" / "strategies.toml", "strategy", "fx", effects);
    texts_of_entries(dir / "rules" / "items.toml", "item", "icon", icons);
    // Both music keys are read from the root of each battle file, and either may be missing.
    for (const auto& file : files_in(dir / "battles", ".toml"))
        if (const auto doc = read_toml(file))
            for (const char* key : {"bgm", "bgm_enemy"})
                if (const std::string_view track = text_at(doc->root().as_table(), key); !track.empty())
                    tracks.emplace(track);
    for (const auto& file : files_in(dir / "dramas", ".drama"))
        for (const std::string& line : lines_of(file)) {
            // Only a command at the start of the trimmed line counts, and only its first argument
            // is taken.
            if (auto v = command_argument(line, "@bg")) backgrounds.insert(*v);
            if (auto v = command_argument(line, "@bgm")) tracks.insert(*v);
            // @duel left right [background]
            if (command_argument(line, "@duel")) {
                // command_argument returns just the first argument, so the line is split again to
                // reach the third. In `@duel a b bridge` the command is field 0, `a` is 1, `b` is
                // 2 and `bridge` is 3, so `bridge` is added. With two arguments field 3 never
                // comes up and nothing is added.
                std::string_view rest = trim(line);
                int field = 0;
                while (!rest.empty()) {
                    const auto end = rest.find_first_of(" \t");
                    const std::string_view word = rest.substr(0, end);
                    // The words `left` and `right` in this place are not taken as a background
                    // name.
                    if (field == 3 && word != "left" && word != "right") duels.insert(std::string(word));
                    ++field;
                    // Must come before the next substr, which would throw when given npos as its
                    // start.
                    if (end == std::string_view::npos) break;
                    // Trimming swallows a run of blanks, so double spaces do not produce empty
                    // words that would shift the field numbers.
                    rest = trim(rest.substr(end));
                }
            }
        }
    // Sets iterate in ascending order, so every list comes out sorted and without duplicates,
    // whatever order the names were found in.
    needs.officers.assign(officers.begin(), officers.end());
    needs.backgrounds.assign(backgrounds.begin(), backgrounds.end());
    needs.tracks.assign(tracks.begin(), tracks.end());
    needs.effects.assign(effects.begin(), effects.end());
    needs.icons.assign(icons.begin(), icons.end());
    needs.duels.assign(duels.begin(), duels.end());
    return needs;
}

}  // namespace kestrel::media
