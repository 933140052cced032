// The camp frame the application draws around the screens that live in it: the pack's frame picture
// around the view, and the HUD of the campaign over it.

#include <cmath>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/ui/message.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/presentation.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;

constexpr gfx::Color kBand = gfx::rgb(13, 22, 80);
constexpr float kSmallInset = 2;
constexpr float kBodyInset = 6;

gfx::Rect rect_of(const pack::FrameArea& a) {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
            static_cast<float>(a[3])};
}

// The title of the campaign's node when it is a camp node.
std::string_view camp_title(const load::LoadedPack& pack, const campaign::CampaignState& campaign) {
    // An unknown node or one of another kind gives an empty title. Otherwise the result is a view
    // of the node's own text and must not outlive the pack.
    const variant::Node* node = pack.campaign.node_by_id(campaign.node);
    if (node == nullptr) return {};
    const auto* camp = std::get_if<variant::Node::Camp>(&node->value);
    return camp ? std::string_view(camp->title) : std::string_view();
}

// Hours are neither padded nor capped: 3725 seconds give "1:02:05".
std::string clock_text(std::uint64_t seconds) {
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

void App::draw_camp_frame(const pack::CampFrame& frame) {
    platform::Renderer& r = gfx_.renderer();
    const platform::Size canvas = gfx_.canvas().size();
    const assets::TextureAnswer picture = assets_.texture(frame.image);
    // Stays null while the picture loads, after it failed, or when its size differs from the
    // canvas. The bands are then filled with a plain colour, so the area around the view is
    // covered in each case.
    const platform::Texture* image = nullptr;
    if (picture.state == assets::AssetState::Ready && picture.texture &&
        static_cast<float>(picture.texture->width()) == canvas.w &&
        static_cast<float>(picture.texture->height()) == canvas.h)
        image = picture.texture.get();

    // Measured in floats: the frame's numbers come from the pack and may add past 32 bits.
    const gfx::Rect view = rect_of(frame.view);
    // Top, bottom, left and right of the view. The side bands are only as tall as the view, so the
    // corners are not drawn twice. On a 640 by 400 canvas with view {100, 50, 400, 300}, the
    // bottom band starts at y 350 and is 50 high, and the right one starts at x 500 and is 140
    // wide.
    const gfx::Rect bands[] = {
        {0, 0, canvas.w, view.y},
        {0, view.y + view.h, canvas.w, canvas.h - view.y - view.h},
        {0, view.y, view.x, view.h},
        {view.x + view.w, view.y, canvas.w - view.x - view.w, view.h},
    };
    for (const gfx::Rect& band : bands) {
        // A view that touches or passes the canvas edge leaves a band with zero or negative size.
        if (!(band.w > 0 && band.h > 0)) continue;
        if (image != nullptr) {
            // The same rectangle serves as source and target, which is right only because the
            // picture was checked to match the canvas size.
            r.draw_texture(*image, band, band, platform::Flip::None, platform::kWhite);
        } else {
            r.fill_rect(band, kBand);
        }
    }

    // Without a pack or a campaign only the frame itself is drawn, as the values below come from
    // both.
    if (!game_ || !campaign_) return;
    const load::LoadedPack& pack = *game_;
    const gfx::Color text_color = gfx::rgb(244, 241, 228);
    const gfx::Color shadow{0, 0, 0, 0.7f};
    const gfx::TextStyle plain{shadow, text_color, FontKind::Small, 1};

    if (!campaign_->roster.empty()) {
        // The first roster entry supplies both the portrait and the level.
        const campaign::OfficerState& first = campaign_->roster.front();
        // An officer the pack does not know loses only the portrait; the level further down is
        // still drawn.
        if (const auto officer = pack.officers.find(first.id); officer != pack.officers.end()) {
            // An officer without a portrait key of its own is looked up by id.
            const std::string& key = officer->second.portrait.value_or(officer->second.id);
            gfx::StorePictures pictures(assets_);
            gfx::PictureContext cx{gfx_, pictures, &pack};
            const gfx::PortraitPicture portrait = gfx::portrait_lookup(cx, key);
            if (portrait.kind == gfx::PortraitPicture::Kind::Texture)
                r.draw_texture(*portrait.texture, rect_of(frame.portrait), std::nullopt, platform::Flip::None,
                               platform::kWhite);
        }
    }
    ui::draw_text_truncated(gfx_, rect_of(frame.gold), gfx::format_grouped(campaign_->gold),
                            {shadow, gfx::rgb(245, 208, 106), FontKind::Small, 1}, FontKind::Small,
                            kSmallInset);
    if (!campaign_->roster.empty())
        ui::draw_text_truncated(gfx_, rect_of(frame.level),
                                fmt::format("{}", campaign_->roster.front().level), plain, FontKind::Small,
                                kSmallInset);
    const std::string_view title = camp_title(pack, *campaign_);
    // The place shows the part before the dash and the caption the whole title: "Harbor — Night"
    // gives "Harbor" and "Harbor — Night". Without a dash, find returns npos and substr keeps the
    // full title.
    const std::size_t separator = title.find(" — ");
    ui::draw_text_truncated(gfx_, rect_of(frame.place), title.substr(0, separator), plain, FontKind::Small,
                            kSmallInset);
    ui::draw_text_truncated(gfx_, rect_of(frame.caption), title, plain, FontKind::Main, kBodyInset);
    ui::draw_text_truncated(gfx_, rect_of(frame.clock), clock_text(campaign_->play_seconds), plain,
                            FontKind::Main, kBodyInset);
}

}  // namespace kestrel::game
