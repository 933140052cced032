/*
 * Checks that the areas of the battle, camp and status frames fit the picture or canvas they lie
 * on. The three frame checks gather their areas under the names used in messages and pass them to
 * check_frame_areas, adding rules of their own before or after. A returned string is the first
 * problem found, and an empty optional means that the frame passed.
 */
#include "kestrel/load/frame_check.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "kestrel/load/media_key.hpp"

namespace kestrel::load {

namespace {

std::string area_text(const pack::FrameArea& a) {
    return fmt::format("[{}, {}, {}, {}]", a[0], a[1], a[2], a[3]);
}

// Edges that only touch do not overlap. Sums are taken in 64 bits, so no area wraps around.
bool overlap(const pack::FrameArea& a, const pack::FrameArea& b) {
    auto end = [](std::uint32_t at, std::uint32_t len) { return std::uint64_t{at} + len; };
    // Two areas overlap when each starts before the other ends on both axes. `[0, 0, 10, 10]` and
    // `[10, 0, 5, 5]` do not: the second starts at 10, which is not below the first one's end at
    // 10.
    return a[0] < end(b[0], b[2]) && b[0] < end(a[0], a[2]) && a[1] < end(b[1], b[3]) &&
           b[1] < end(a[1], a[3]);
}

}  // namespace

std::optional<std::string> check_frame_areas(std::string_view frame_key, std::string_view image,
                                             std::span<const NamedArea> areas, pack::SizePair bounds,
                                             std::string_view bounds_word) {
    if (!is_media_key(image)) return fmt::format("{}.image `{}` is not a media key", frame_key, image);
    for (const auto& [name, a] : areas) {
        auto [x, y, w, h] = a;
        // The far edge may equal the bound: at width 480, x 470 with w 10 fits and w 11 does not.
        // Widening x first matters for huge values, as 4294967295 plus 2 would wrap to 1 in 32
        // bits and seem to fit.
        bool inside =
            w >= 1 && h >= 1 && std::uint64_t{x} + w <= bounds[0] && std::uint64_t{y} + h <= bounds[1];
        if (!inside)
            return fmt::format("{}.{} [{}, {}, {}, {}] must be a non-empty area inside the [{}, {}] {}",
                               frame_key, name, x, y, w, h, bounds[0], bounds[1], bounds_word);
    }
    return std::nullopt;
}

std::optional<std::string> check_battle_frame(const pack::BattleFrame& frame, pack::SizePair canvas) {
    const std::pair<std::string_view, const std::optional<pack::FrameArea>*> optional_areas[] = {
        {"menu", &frame.menu},
        {"allies", &frame.allies},
        {"enemies", &frame.enemies},
        {"weather", &frame.weather}};
    for (const auto& [name, area] : optional_areas) {
        // Weather may lie over the map, so it skips this test, but it still gets the bounds check
        // further down. Areas that are absent are skipped too.
        if (name == "weather" || !*area || !overlap(**area, frame.map)) continue;
        return fmt::format("battle_frame.{} {} must not overlap battle_frame.map {}", name, area_text(**area),
                           area_text(frame.map));
    }
    // The required areas go first, so their problems are reported before those of the optional
    // ones.
    std::vector<NamedArea> areas{
        {"map", frame.map}, {"info", frame.info}, {"title", frame.title}, {"status", frame.status}};
    for (const auto& [name, area] : optional_areas)
        if (*area) areas.emplace_back(name, **area);
    return check_frame_areas("battle_frame", frame.image, areas, canvas, "canvas");
}

std::optional<std::string> check_camp_frame(const pack::CampFrame& frame, pack::SizePair canvas) {
    const NamedArea areas[] = {
        {"view", frame.view},   {"portrait", frame.portrait}, {"gold", frame.gold},  {"level", frame.level},
        {"place", frame.place}, {"caption", frame.caption},   {"clock", frame.clock}};
    if (auto m = check_frame_areas("camp_frame", frame.image, areas, canvas, "canvas")) return m;
    constexpr pack::SizePair kMinView{480, 270};
    // The view has already been found inside the canvas, so on a canvas of exactly 480 by 270 it
    // has to be `[0, 0, 480, 270]`.
    if (frame.view[2] < kMinView[0] || frame.view[3] < kMinView[1])
        return fmt::format("camp_frame.view is {}\u00d7{}; the camp screens need at least {}\u00d7{}",
                           frame.view[2], frame.view[3], kMinView[0], kMinView[1]);
    return std::nullopt;
}

std::optional<std::string> check_status_frame(const pack::StatusFrame& frame, pack::SizePair canvas) {
    auto [w, h] = frame.size;
    // The size is checked first because it then serves as the bounds: areas of this frame are
    // measured within its own picture, not the canvas.
    if (w < 1 || w > canvas[0] || h < 1 || h > canvas[1])
        return fmt::format("status_frame.size [{}, {}] must be a picture no larger than the [{}, {}] canvas",
                           w, h, canvas[0], canvas[1]);
    if (frame.slots.empty()) return "status_frame.slots must list at least one slot";
    std::vector<NamedArea> areas{
        {"title", frame.title},         {"portrait", frame.portrait}, {"name", frame.name},
        {"level", frame.level},         {"lead", frame.lead},         {"strength", frame.strength},
        {"intellect", frame.intellect}, {"class", frame.class_},      {"info", frame.info},
        {"page", frame.page},           {"pager", frame.pager},       {"rest", frame.rest},
        {"close", frame.close}};
    areas.reserve(areas.size() + 3 * frame.slots.size());
    for (const auto& slot : frame.slots) {
        // Slots share these names and carry no index, so the coordinates in a message are what
        // tells them apart.
        areas.emplace_back("slots.icon", slot.icon);
        areas.emplace_back("slots.level", slot.level);
        areas.emplace_back("slots.troops", slot.troops);
    }
    return check_frame_areas("status_frame", frame.image, areas, frame.size, "picture");
}

}  // namespace kestrel::load
