/*
 * Declares the pixel layout of a pack's screens as plain records, each paired with a constexpr
 * describe overload that ties its members to text keys for the reader. Presentation is the root:
 * it holds a canvas size and up to three frames, and the status frame in turn holds a list of
 * slots. Beside these values it keeps a record of which keys the text wrote, and writes() queries
 * that record by position. PresentationKey, the members and the field list of
 * describe(Presentation) must therefore stay in the same order.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

// x, y, width, height in pixels; the corner is measured from the canvas (battle and camp frames) or from
// the status panel (status frame and its slots).
using FrameArea = std::array<std::uint32_t, 4>;
// width, height in pixels.
using SizePair = std::array<std::uint32_t, 2>;

// Starting value of Presentation::canvas, so a table without the key leaves 480 by 270 in place
// while writes(canvas) stays false.
inline constexpr SizePair kDefaultCanvas{480, 270};

struct BattleFrame {
    std::string image;
    FrameArea map{};
    // The braces zero the four numbers; without them a default-constructed frame would hold
    // indeterminate values and comparing two would be undefined.
    FrameArea info{};
    FrameArea title{};
    FrameArea status{};
    // From here on the areas may be absent. An empty optional is distinct from a written [0, 0, 0,
    // 0], and the two compare unequal.
    std::optional<FrameArea> menu;
    std::optional<FrameArea> allies;
    std::optional<FrameArea> enemies;
    std::optional<FrameArea> weather;

    bool operator==(const BattleFrame&) const = default;
};

constexpr auto describe(read::Tag<BattleFrame>) {
    using read::field;
    using read::optional;
    // The image and the first four areas carry no default, so a battle frame table has to supply
    // them; only the last four may be left out.
    return read::record("BattleFrame", read::strict,  //
                        field("image", &BattleFrame::image), field("map", &BattleFrame::map),
                        field("info", &BattleFrame::info), field("title", &BattleFrame::title),
                        field("status", &BattleFrame::status), field("menu", &BattleFrame::menu, optional),
                        field("allies", &BattleFrame::allies, optional),
                        field("enemies", &BattleFrame::enemies, optional),
                        field("weather", &BattleFrame::weather, optional));
}

struct CampFrame {
    std::string image;
    FrameArea view{};
    FrameArea portrait{};
    FrameArea gold{};
    FrameArea level{};
    FrameArea place{};
    FrameArea caption{};
    FrameArea clock{};

    bool operator==(const CampFrame&) const = default;
};

constexpr auto describe(read::Tag<CampFrame>) {
    using read::field;
    // No field is marked optional or defaulted: a camp frame is given whole or not at all.
    return read::record("CampFrame", read::strict,  //
                        field("image", &CampFrame::image), field("view", &CampFrame::view),
                        field("portrait", &CampFrame::portrait), field("gold", &CampFrame::gold),
                        field("level", &CampFrame::level), field("place", &CampFrame::place),
                        field("caption", &CampFrame::caption), field("clock", &CampFrame::clock));
}

struct StatusSlot {
    FrameArea icon{};
    FrameArea level{};
    FrameArea troops{};

    bool operator==(const StatusSlot&) const = default;
};

constexpr auto describe(read::Tag<StatusSlot>) {
    using read::field;
    return read::record("StatusSlot", read::strict,  //
                        field("icon", &StatusSlot::icon), field("level", &StatusSlot::level),
                        field("troops", &StatusSlot::troops));
}

struct StatusFrame {
    std::string image;
    SizePair size{};
    FrameArea title{};
    // The length is not fixed by the type, so code that walks the slots must take the count from
    // the vector.
    std::vector<StatusSlot> slots;
    FrameArea portrait{};
    FrameArea name{};
    FrameArea level{};
    FrameArea lead{};
    FrameArea strength{};
    FrameArea intellect{};
    // The underscore avoids the C++ keyword; the text key is set separately in describe, so
    // renaming the member leaves pack files unaffected.
    FrameArea class_{};  // key "class"
    FrameArea info{};
    FrameArea page{};
    FrameArea pager{};
    FrameArea rest{};
    FrameArea close{};

    bool operator==(const StatusFrame&) const = default;
};

constexpr auto describe(read::Tag<StatusFrame>) {
    using read::field;
    return read::record("StatusFrame", read::strict,  //
                        field("image", &StatusFrame::image), field("size", &StatusFrame::size),
                        field("title", &StatusFrame::title), field("slots", &StatusFrame::slots),
                        field("portrait", &StatusFrame::portrait), field("name", &StatusFrame::name),
                        field("level", &StatusFrame::level), field("lead", &StatusFrame::lead),
                        field("strength", &StatusFrame::strength),
                        field("intellect", &StatusFrame::intellect), field("class", &StatusFrame::class_),
                        field("info", &StatusFrame::info), field("page", &StatusFrame::page),
                        field("pager", &StatusFrame::pager), field("rest", &StatusFrame::rest),
                        field("close", &StatusFrame::close));
}

// The keys of a presentation table, in declaration order.
enum class PresentationKey : std::uint8_t { canvas, battle_frame, camp_frame, status_frame };

// A pack's canvas and screen frames. Along a chain of packs each key comes from the nearest pack whose
// text writes it, so the record keeps which keys were written beside the values (a written canvas of
// [480, 270] still hides the parent's canvas).
struct Presentation {
    SizePair canvas = kDefaultCanvas;
    std::optional<BattleFrame> battle_frame;
    std::optional<CampFrame> camp_frame;
    std::optional<StatusFrame> status_frame;
    // Takes part in equality: a canvas written as [480, 270] and one left to the default hold
    // equal sizes, yet their records differ.
    read::WrittenFields written;

    // The enumerator's value is the field's position, so status_frame asks about index 3. A key
    // inserted in only one of the two lists would shift the answers for those after it.
    bool writes(PresentationKey key) const { return written.has(static_cast<std::size_t>(key)); }

    bool operator==(const Presentation&) const = default;
};

constexpr auto describe(read::Tag<Presentation>) {
    using read::field;
    using read::optional;
    // The order of these fields gives the indices that writes() uses: canvas 0, battle_frame 1,
    // camp_frame 2, status_frame 3. Tracking is needed for canvas above all, since its value alone
    // cannot show whether the key was present.
    return read::record("Presentation", read::lenient,  //
                        field("canvas", &Presentation::canvas, read::defaulted),
                        field("battle_frame", &Presentation::battle_frame, optional),
                        field("camp_frame", &Presentation::camp_frame, optional),
                        field("status_frame", &Presentation::status_frame, optional))
        .track_written(&Presentation::written);
}

}  // namespace kestrel::pack
