#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/import/scenario/scene.hpp"

// A scenario part is a scene-script archive ("ACTS{}.Q9") and a message file ("PLOT{}.Q9"); scene i of
// the part is entry i of the one and section i of the other.

namespace kestrel::import::scenario {

using FileBytes = std::vector<std::uint8_t>;

// The parts' files as read by the caller. The message sources handed out keep views into `plots`, so
// the sources must outlive every scene loaded from them.
struct ScenarioSources {
    std::map<std::uint32_t, std::optional<FileBytes>> acts;  // none: the file is absent
    // The message file, or why the part has no texts.
    std::map<std::uint32_t, std::variant<FileBytes, std::string>> plots;
    bool big5 = false;  // the edition's text encoding
};

[[nodiscard]] std::string acts_file_name(std::uint32_t part);
[[nodiscard]] std::string plot_file_name(std::uint32_t part);

// Texts of a scene that has none: every request gives an error text naming the reason.
class PlaceholderMessages final : public MessageSource {
  public:
    explicit PlaceholderMessages(std::string reason) : reason_(std::move(reason)) {}

    [[nodiscard]] std::expected<std::vector<DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const override;
    [[nodiscard]] std::expected<std::string, std::string> message(std::uint16_t offset) const override;
    [[nodiscard]] const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

struct LoadedScene {
    Scene scene;
    std::unique_ptr<MessageSource> messages;
};

// Scene `index` of part `part` with its texts. A missing or broken message file still gives the scene,
// with placeholder texts.
[[nodiscard]] std::expected<LoadedScene, std::string> load_scene(const ScenarioSources& sources,
                                                                 std::uint32_t part, std::size_t index);

// The number of scenes of a part, without decoding any.
[[nodiscard]] std::expected<std::size_t, std::string> count_scenes(
    const std::map<std::uint32_t, std::optional<FileBytes>>& acts, std::uint32_t part);

// A list of text pairs with an optional note beside it.
struct TextPairs {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<std::string> note;

    friend bool operator==(const TextPairs&, const TextPairs&) = default;
};

// One pair, no note.
[[nodiscard]] TextPairs one_text_pair(std::string_view text, std::string_view second);

}  // namespace kestrel::import::scenario
