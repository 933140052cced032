#pragma once

#include <map>
#include <string>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"

namespace kestrel::test {

// Pictures whose answers the test sets; a key without an answer is still loading.
class FakePictures final : public game::gfx::Pictures {
  public:
    void ready(const std::string& key, game::TextureHandle texture) {
        textures[key] = {game::AssetState::Ready, std::move(texture)};
    }
    void failed(const std::string& key) { textures[key] = {game::AssetState::Failed, nullptr}; }

    game::TextureAnswer texture(std::string_view key) override {
        asked.emplace_back(key);
        const auto it = textures.find(key);
        return it == textures.end() ? game::TextureAnswer{} : it->second;
    }
    game::TextureHandle other_variant_texture(std::string_view key) const override {
        const auto it = other_variants.find(key);
        return it == other_variants.end() ? nullptr : it->second;
    }
    game::TextureHandle portrait(std::string_view id) override {
        const auto it = portraits.find(id);
        return it == portraits.end() ? nullptr : it->second;
    }
    std::optional<game::IconCell> icon(std::string_view name) override {
        const auto it = icons.find(name);
        if (it == icons.end()) return std::nullopt;
        return it->second;
    }
    game::AssetState icon_state(std::string_view name) override {
        const auto it = icon_states.find(name);
        return it == icon_states.end() ? game::AssetState::Loading : it->second;
    }

    std::map<std::string, game::TextureAnswer, std::less<>> textures;
    std::map<std::string, game::TextureHandle, std::less<>> other_variants;
    std::map<std::string, game::TextureHandle, std::less<>> portraits;
    std::map<std::string, game::IconCell, std::less<>> icons;
    std::map<std::string, game::AssetState, std::less<>> icon_states;
    std::vector<std::string> asked;
};

}  // namespace kestrel::test
