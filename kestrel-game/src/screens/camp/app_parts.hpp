#pragma once

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/ui/cues.hpp"

// How a camp screen's operations reach the application: each runs on the narrow parts of one frame.
namespace kestrel::game::camp {

template <class Run>
decltype(auto) with_camp_context(ScreenContext& app, Run&& run) {
    ui::AudioCues cues(app.audio, app.assets);
    return run(camp_context(app, cues));
}

template <class Run>
void with_camp_drawing(ScreenContext& app, Run&& run) {
    gfx::StorePictures pictures(app.assets);
    gfx::PictureContext pcx{app.gfx, pictures, app.game.get()};
    run(camp_draw_context(app, pcx));
}

}  // namespace kestrel::game::camp
