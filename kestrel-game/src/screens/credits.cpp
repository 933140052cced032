/*
 * Rolls centred credits up the screen: the distinct, valid credits.txt files found in the data
 * locations, then a built-in text. Entering the screen starts the file reads and update polls
 * them; until the results arrive, update returns early, so neither scrolling nor closing happens.
 * finish_reading then joins the texts and lays them out into lines_ and total_height_, which the
 * scroll limit and the drawing rely on. With an ending title set, the screen plays the ending
 * music, leads with that title and closes to the title screen instead of popping.
 */
#include "kestrel/game/screens/credits.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/text/utf8.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;
namespace target = platform::log_target;

constexpr std::string_view kEngineCredits =
    "# 바르덴홀름 어센던트\n"
    "Vardenholm Ascendant 0.8.1\n"
    "\n"
    "## 엔진\n"
    "SDL2 · SDL2_ttf · SDL2_mixer (zlib 라이선스), stb (퍼블릭 도메인)\n"
    "엔진 코드: Kestrel 프로젝트, 저장소의 라이선스를 따릅니다\n"
    "소스: Kestrel 프로젝트 저장소\n"
    "\n"
    "## 글꼴\n"
    "Galmuri11 · Galmuri9 — 이민서, SIL Open Font License 1.1\n"
    "\n"
    "## 알림\n"
    "이 프로그램은 옛 전략 게임에서 영감을 받아 새로 만든 독립적인 작품입니다. 원작 제작사의 그래픽, 음악, "
    "글, 프로그램을 담고 있지 않으며 원작 제작사와 관계가 없습니다.\n"
    "\n"
    "내용의 크레디트는 데이터 팩의 credits.txt 파일에 있습니다.\n";

constexpr std::string_view kHint = "Z / 클릭: 돌아가기";
// Cleaned texts end without a newline, so the first break ends the last line and the other two
// become two Blank lines, a gap of 20.
constexpr std::string_view kSeparator = "\n\n\n";
constexpr float kMoonGap = 6;

bool has_visible(std::string_view s) {
    return !text::trim(s).empty();
}

std::string replace_crlf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the text.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

float credits_width(float width, float height) {
    // Centred lines that keep clear of the moon on either side, and 40 in from the edges.
    const ui::BackdropMoon moon = ui::backdrop_moon(width, height);
    // A centred line of width W ends at width / 2 + W / 2, which must not pass the moon's left
    // edge less the gap; solving for W gives this. With width 640 and the moon's left edge at 560,
    // W is 2 * 554 - 640 = 468, tighter than the 560 left by the side margins.
    const float clear = 2 * (moon.centre.x - moon.radius - kMoonGap) - width;
    return std::max(std::min(width - 80, std::floor(clear)), 40.0f);
}

// Vertical space a line takes. finish_reading sums these and draw steps by them, so both must go
// through this function or the roll ends at the wrong place.
float CreditLine::height() const {
    return std::visit(util::Overload{
                          [](const Heading&) { return 34.0f; },
                          [](const Subheading&) { return 20.0f; },
                          [](const Text&) { return 16.0f; },
                          [](const Blank&) { return 10.0f; },
                      },
                      value);
}

std::string_view engine_credits_text() {
    return kEngineCredits;
}

// Returns nullopt for a text with nothing visible, so a blank file adds no separators to the roll.
// The order matters: line ends are made uniform first, so finish_reading can spot two copies that
// differ only in CRLF or trailing space.
std::optional<std::string> clean_credits_text(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string joined = replace_crlf(text);
    std::string out(text::trim_end(joined));
    if (!has_visible(out)) return std::nullopt;
    return out;
}

std::vector<CreditLine> layout_credits(gfx::Gfx& gfx, std::string_view text, float width) {
    std::vector<CreditLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The loop stops once nothing is left, so a final newline adds no extra Blank line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Trimming comes before the marker tests, so a marker with no title, "# ", shrinks to "#"
        // and is shown as ordinary text.
        line = text::trim_end(line);
        if (line.starts_with("# ")) {
            lines.push_back({CreditLine::Heading{std::string(text::trim(line.substr(2)))}});
        } else if (line.starts_with("## ")) {
            lines.push_back({CreditLine::Subheading{std::string(text::trim(line.substr(3)))}});
        } else if (has_visible(line)) {
            for (std::string& wrapped : gfx::wrap_text(gfx, line, FontKind::Main, 1, width))
                lines.push_back({CreditLine::Text{std::move(wrapped)}});
        } else {
            lines.push_back({CreditLine::Blank{}});
        }
    }
    return lines;
}

void CreditsScreen::enter(ScreenContext& app, bool resumed) {
    // Coming back from a screen above keeps the lines and scroll position instead of reading and
    // rolling again.
    if (resumed) return;
    Pending pending;
    pending.paths = store::candidate_data_paths(app.data_dirs, "credits.txt");
    pending.reads =
        assets::open_all_locations(pending.paths, assets::data_files(app.platform().files, app.memfs));
    pending_ = std::move(pending);
    if (ending_title_) app.audio.play_music("ending");
}

void CreditsScreen::finish_reading(gfx::Gfx& gfx, platform::Log& log,
                                   std::vector<store::ReadResult> results) {
    std::vector<std::string> counted;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Results are matched to paths by index, so the reads must stay in the order of the path
        // list; a result beyond it gets an empty name.
        const std::string& path = i < pending_->paths.size() ? pending_->paths[i] : std::string();
        // A place without the file is the usual case; there is no level below info to note it at.
        if (!results[i]) continue;
        const std::string_view bytes(reinterpret_cast<const char*>(results[i]->data()), results[i]->size());
        if (text::first_invalid(bytes)) {
            log.warning(target::kCredits, fmt::format("{} is not valid UTF-8; skipped", path));
            continue;
        }
        std::optional<std::string> cleaned = clean_credits_text(bytes);
        // The same credits found in two locations are shown once; the first one found sets the
        // position.
        if (cleaned && std::ranges::find(counted, *cleaned) == counted.end())
            counted.push_back(std::move(*cleaned));
    }
    // Dropped only after the loop, which still takes path names from it. From here on update
    // scrolls and hint_shown may answer true.
    pending_.reset();
    if (counted.empty()) log.info(target::kCredits, "no pack credits; showing engine credits");

    std::string full;
    if (ending_title_ && !ending_title_->empty()) full += fmt::format("# {}\n\n", *ending_title_);
    for (std::size_t i = 0; i < counted.size(); ++i) {
        if (i > 0) full += kSeparator;
        full += counted[i];
    }
    if (!counted.empty()) full += kSeparator;
    full += kEngineCredits;

    // Lines are wrapped once, for the screen size at this moment.
    lines_ =
        layout_credits(gfx, full, credits_width(gfx.canvas().screen_size().w, gfx.canvas().screen_size().h));
    total_height_ = 0;
    for (const CreditLine& line : lines_)
        total_height_ += line.height();
}

float CreditsScreen::max_scroll(const ScreenContext& app) const {
    // At this scroll the first line's top is at h / 2 - total_height_, so the last line ends at
    // mid-screen. With height 360 and 500 of lines the limit is 680: the top is at -320 and the
    // end at 180.
    return std::max(0.0f, app.gfx.canvas().screen_size().h / 2 + total_height_);
}

bool CreditsScreen::hint_shown(const ScreenContext& app) const {
    // Blinks twice a second once the roll has reached its end, showing for the first 0.35 s of
    // each half second.
    return !pending_ && scroll_ >= max_scroll(app) && app.time * 2 - std::floor(app.time * 2) < 0.7;
}

ScreenRequest CreditsScreen::update(ScreenContext& app) {
    if (pending_) {
        std::optional<std::vector<store::ReadResult>> results = assets::poll_join_reads(pending_->reads);
        if (!results) return {};
        finish_reading(app.gfx, app.log(), std::move(*results));
    }

    const Input& in = app.input;
    float d = 0;
    if (!in.input_consumed) {
        if (in.dir == Direction::Down) d += 16;
        if (in.dir == Direction::Up) d -= 16;
        d += 16 * static_cast<float>(in.wheel);
        // Dragging up gives a negative delta, which moves the roll forward, as if pulling the text
        // along.
        if (in.drag) d -= in.drag->delta.y;
    }
    // Manual movement restarts the pause, and automatic scrolling resumes only once it has run
    // out. Consumed input leaves d at 0, so the roll goes on by itself under it.
    if (d != 0) {
        pause_ = kCreditsPause - app.dt;
    } else if (pause_ > 0) {
        pause_ -= app.dt;
    } else {
        scroll_ += kCreditsSpeed * app.dt;
    }
    const float top = max_scroll(app);
    scroll_ = std::min(std::max(scroll_ + d, 0.0f), top);

    if (in.input_consumed) return {};
    const bool ending = ending_title_.has_value();
    // Cancel and right click close at any point. Confirm and click close an ending roll only at
    // its end, so a stray press can't cut it short; the clamp above makes scroll_ equal top there.
    const bool closes =
        in.cancel || in.right_pressed || ((in.confirm || in.click) && (!ending || scroll_ >= top));
    if (!closes) return {};
    app.audio.play_cue(app.assets, "cancel");
    return ending ? flow_request({FlowEvent::ToTitle{}}) : ScreenRequest{ScreenRequest::Pop{}};
}

void CreditsScreen::draw(ScreenContext& app) {
    gfx::Gfx& gfx = app.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size screen = gfx.canvas().screen_size();
    ui::draw_backdrop(r, screen.w, screen.h, app.time);
    r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0.03f, 0.55f});

    const gfx::Color shadow{0, 0, 0, 0.7f};
    auto centred = [&](std::string_view text, float top, gfx::Color color, std::uint8_t scale) {
        const float w = gfx.measure_text(text, FontKind::Main, scale);
        gfx.draw_text(text, std::round((screen.w - w) / 2), top, {shadow, color, FontKind::Main, scale});
    };
    float top = screen.h - scroll_;
    for (const CreditLine& line : lines_) {
        const float h = line.height();
        if (top < screen.h + 4 && top + h > -40) {
            if (const auto* heading = std::get_if<CreditLine::Heading>(&line.value)) {
                centred(heading->text, top, rgb(245, 208, 106), 2);
            } else if (const auto* sub = std::get_if<CreditLine::Subheading>(&line.value)) {
                centred(sub->text, top + 2, rgb(255, 227, 154), 1);
            } else if (const auto* text = std::get_if<CreditLine::Text>(&line.value)) {
                centred(text->text, top, rgb(244, 241, 228), 1);
            }
        }
        // Advances for skipped lines too, since the position of each line is the sum of the
        // heights before it.
        top += h;
    }

    if (hint_shown(app)) {
        const float w = gfx.measure_text(kHint, FontKind::Small, 1);
        gfx.draw_text(kHint, std::round((screen.w - w) / 2), screen.h - 18,
                      {std::nullopt, rgb(169, 176, 212), FontKind::Small, 1});
    }
}

ScreenRequest push_credits_screen() {
    return push_request(std::make_unique<CreditsScreen>());
}

}  // namespace kestrel::game
