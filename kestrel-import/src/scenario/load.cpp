/*
 * Loads one scene of a scenario part together with the source of its texts. The scene script comes
 * from the part's archive and must decode, or the load fails with a message naming file and scene.
 * The texts come from the section of the part's plot file with the same index, and a problem there
 * yields placeholder messages that report the reason on each request.
 */
#include "kestrel/import/scenario/load.hpp"

#include <fmt/format.h>

#include "kestrel/import/ls11/archive.hpp"

namespace kestrel::import::scenario {
namespace {

// The bytes of a part's scene-script file, or the text of why there are none.
std::expected<const FileBytes*, std::string> acts_bytes(
    const std::map<std::uint32_t, std::optional<FileBytes>>& acts, std::uint32_t part) {
    // An absent entry and an entry without bytes give the same error. The pointer returned on
    // success leads into the map, so the map must outlive its use.
    const auto found = acts.find(part);
    if (found == acts.end() || !found->second)
        return std::unexpected(fmt::format("{} missing", acts_file_name(part)));
    return &*found->second;
}

// Never fails: each problem becomes a PlaceholderMessages with its reason, so a scene stays
// loadable without texts.
std::unique_ptr<MessageSource> messages_of(const ScenarioSources& sources, std::uint32_t part,
                                           std::size_t index) {
    const std::string name = plot_file_name(part);
    const auto found = sources.plots.find(part);
    if (found == sources.plots.end())
        return std::make_unique<PlaceholderMessages>(fmt::format("{} missing", name));
    if (const auto* reason = std::get_if<std::string>(&found->second))
        return std::make_unique<PlaceholderMessages>(*reason);
    const auto file = parse_message_file(std::get<FileBytes>(found->second));
    if (!file) return std::make_unique<PlaceholderMessages>(fmt::format("{}: {}", name, file.error().text()));
    if (index >= file->sections.size())
        return std::make_unique<PlaceholderMessages>(fmt::format("{} has no section {}", name, index));
    // The section is a view into the bytes held by `sources.plots`, so those must stay alive as
    // long as the message source.
    return std::make_unique<SectionMessages>(file->sections[index], sources.big5);
}

}  // namespace

std::string acts_file_name(std::uint32_t part) {
    return fmt::format("ACTS{}.Q9", part);
}

std::string plot_file_name(std::uint32_t part) {
    return fmt::format("PLOT{}.Q9", part);
}

// The offset is ignored, so every request gives the same error, which the script conversion turns
// into a note.
std::expected<std::vector<DialogueLine>, std::string> PlaceholderMessages::dialogue(std::uint16_t) const {
    return std::unexpected(fmt::format("dialogue left out: {}", reason_));
}

std::expected<std::string, std::string> PlaceholderMessages::message(std::uint16_t) const {
    return std::unexpected(fmt::format("text left out: {}", reason_));
}

// Works in stages, each returning at its first error: bytes, archive, entry, scene. The texts are
// looked up only once the scene has decoded.
std::expected<LoadedScene, std::string> load_scene(const ScenarioSources& sources, std::uint32_t part,
                                                   std::size_t index) {
    const std::string name = acts_file_name(part);
    const auto bytes = acts_bytes(sources.acts, part);
    if (!bytes) return std::unexpected(bytes.error());
    const auto archive = ls11::Ls11Archive::parse(**bytes);
    if (!archive) return std::unexpected(fmt::format("{}: {}", name, archive.error().text()));
    const auto entry = archive->entry(index);
    if (!entry) return std::unexpected(fmt::format("{} scene {}: {}", name, index, entry.error().text()));
    auto scene = decode_scene(*entry);
    if (!scene) return std::unexpected(fmt::format("{} scene {}: {}", name, index, scene.error().text()));
    return LoadedScene{std::move(*scene), messages_of(sources, part, index)};
}

// Counts the archive's entries without decoding them, so a scene within the count can still fail
// to load.
std::expected<std::size_t, std::string> count_scenes(
    const std::map<std::uint32_t, std::optional<FileBytes>>& acts, std::uint32_t part) {
    const auto bytes = acts_bytes(acts, part);
    if (!bytes) return std::unexpected(bytes.error());
    const auto archive = ls11::Ls11Archive::parse(**bytes);
    if (!archive) return std::unexpected(fmt::format("{}: {}", acts_file_name(part), archive.error().text()));
    return archive->size();
}

TextPairs one_text_pair(std::string_view text, std::string_view second) {
    return TextPairs{{{std::string(text), std::string(second)}}, std::nullopt};
}

}  // namespace kestrel::import::scenario
