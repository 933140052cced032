/*
 * Answers picture lookups from maps that a test fills, either through the two helper methods or by
 * writing to the public maps directly. Lookups load nothing and change nothing but asked, which
 * grows by one key for each texture call, repeats included.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"

namespace kestrel::test {

// Pictures whose answers the test sets; a key without an answer is still loading.
class FakePictures final : public game::gfx::Pictures {
  public:
    void ready(const std::string& key, game::assets::TextureHandle texture) {
        // Assignment replaces an earlier answer, so a test can take one key from failed to ready
        // between frames.
        textures[key] = {game::assets::AssetState::Ready, std::move(texture)};
    }
    void failed(const std::string& key) { textures[key] = {game::assets::AssetState::Failed, nullptr}; }

    game::assets::TextureAnswer texture(std::string_view key) override {
        asked.emplace_back(key);
        const auto it = textures.find(key);
        return it == textures.end() ? game::assets::TextureAnswer{} : it->second;
    }
    game::assets::TextureHandle other_variant_texture(std::string_view key) const override {
        const auto it = other_variants.find(key);
        // Null stands for no texture; unlike texture, this answer carries no loading state.
        return it == other_variants.end() ? nullptr : it->second;
    }
    game::assets::TextureHandle portrait(std::string_view id) override {
        const auto it = portraits.find(id);
        return it == portraits.end() ? nullptr : it->second;
    }
    std::optional<game::assets::IconCell> icon(std::string_view name) override {
        const auto it = icons.find(name);
        if (it == icons.end()) return std::nullopt;
        return it->second;
    }
    // Kept apart from icons: giving an icon its cell does not make its state Ready, so a test that
    // needs both sets both.
    game::assets::AssetState icon_state(std::string_view name) override {
        const auto it = icon_states.find(name);
        return it == icon_states.end() ? game::assets::AssetState::Loading : it->second;
    }

    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, game::assets::TextureAnswer, std::less<>> textures;
    std::map<std::string, game::assets::TextureHandle, std::less<>> other_variants;
    std::map<std::string, game::assets::TextureHandle, std::less<>> portraits;
    std::map<std::string, game::assets::IconCell, std::less<>> icons;
    std::map<std::string, game::assets::AssetState, std::less<>> icon_states;
    std::vector<std::string> asked;
};

}  // namespace kestrel::test
