/*
 * Turns the resume record of a scene into JSON text and back; a failed read returns the error as
 * message text instead.
 */
#include "kestrel/save/scene.hpp"

#include <utility>

#include "kestrel/drama/json.hpp"
#include "kestrel/json/record.hpp"

namespace kestrel::save {

std::string scene_to_json(const SceneResume& scene) {
    return json::to_text(scene);
}

std::expected<SceneResume, std::string> scene_from_json(std::string_view text) {
    auto r = json::from_text<SceneResume>(text);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

}  // namespace kestrel::save
