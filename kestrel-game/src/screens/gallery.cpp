/*
 * A showcase of the game's interface parts, on tabbed pages for fonts, menus, dialogue, gauges and
 * the opening of real screens. The ScreenContext overloads of update() and draw() pack what the
 * pages need into a GalleryContext and pass it to the overloads that do the work. An update first
 * offers the input to page_keys() and canvas_key(), either of which can end it, and then to the
 * current page; input_consumed keeps one press from acting twice. Wrapped text and the message box
 * are laid out for the current canvas, so they are rebuilt after it changes. enter() must come
 * first, since it fills the sample menu and both of these.
 */
#include "kestrel/game/screens/gallery.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/credits.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/format.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game {
namespace {

using gfx::Color;
using gfx::FontKind;
using gfx::rgb;
using platform::Key;
using platform::Rect;
namespace target = platform::log_target;

constexpr Color kShadow{0, 0, 0, 0.7f};
constexpr Color kBody = rgb(244, 241, 228);
constexpr Color kSecondary = rgb(169, 176, 212);
constexpr Color kGold = rgb(245, 208, 106);
constexpr Color kArrow = rgb(255, 226, 122);
constexpr Color kWarning = rgb(255, 138, 122);
constexpr Color kSeparatorDark = rgb(10, 17, 64);
constexpr Color kSeparatorLight{1, 1, 1, 0.18f};

// The text styles of the pages.
constexpr gfx::TextStyle kT1{kShadow, kBody, FontKind::Main, 1};
constexpr gfx::TextStyle kT2{std::nullopt, kSecondary, FontKind::Small, 1};
constexpr gfx::TextStyle kT3{kShadow, kSecondary, FontKind::Small, 1};
constexpr gfx::TextStyle kT4{kShadow, kGold, FontKind::Main, 1};
constexpr gfx::TextStyle kT5{kShadow, kBody, FontKind::Small, 1};

constexpr std::string_view kWrapSample =
    "에이런은 빼앗긴 홀름을 되찾으려 흩어진 수비대를 모았다. 줄은 띄어쓰기에서 바뀌고, 띄어쓰기 없이 이어진 "
    "글자는 음절 사이에서 끊깁니다: 가나다라마바사아자차카타파하가나다라마바사아자차\n"
    "줄바꿈은 그대로 지켜집니다. 巴爾登霍姆 崛起 Vardenholm Ascendant";

constexpr std::string_view kFontSamples[] = {
    "가나다라마바사 아자차카타파하 에이런 브람 세레나 토린",
    "艾倫 布蘭 世蕾娜 托林 莉亞娜 巴爾登霍姆 崛起 艾代瑪爾",
    "ABC xyz 0123456789 ,.!?%()[]:; 1,200/1,500",
};
constexpr std::string_view kLargeTitle = "바르덴 巴爾登";

// The dialogue samples: the lord, a narration, and the lord's closest companion without a portrait.
struct DialogueSample {
    // Either of these may be empty on its own: a narration has neither, and a speaker may lack a
    // portrait.
    std::optional<std::string_view> speaker;
    std::optional<std::string_view> portrait;
    std::string_view text;
};
// Shown in turn by load_sample(), starting over after the last. The first entry's portrait is also
// used for the portrait panel on the menu page.
constexpr DialogueSample kDialogueSamples[] = {
    {"에이런 바르덴", "eiren",
     "도적 떼가 백성을 괴롭히는데 관군은 손을 놓고 있구나. 뜻을 같이할 사람이 있다면 함께 의병을 일으키고 "
     "싶소. 이 대사는 여러 페이지에 걸쳐 한 글자씩 나타나며, 확인 키나 클릭으로 페이지를 넘깁니다. 누르고 "
     "있으면 빨라집니다."},
    {std::nullopt, std::nullopt,
     "— 화자도 초상화도 없는 해설 상자입니다. 긴 문장은 자동으로 줄이 바뀌고, 세 줄을 넘으면 다음 페이지로 "
     "이어집니다."},
    {"토린 매서", std::nullopt, "형님의 뜻이 곧 저의 뜻입니다. (초상화 없이 이름표만 있는 대사입니다.)"},
};

struct SampleRow {
    std::string_view label;
    // Tooltip text, drawn by draw_menu_page() once the pointer has rested on the row long enough.
    std::string_view help;
    bool enabled = true;
};
// Positions matter here: sample_rows() adds values to certain rows by index, and the tooltip finds
// its text by the row's index. Moving an entry means changing those indices as well.
constexpr SampleRow kSampleRows[] = {
    {"공격", "인접한 적 부대를 공격합니다."},
    {"책략", "책략을 사용합니다. 오른쪽 값은 소모 MP입니다."},
    {"도구", "소지한 도구를 사용합니다."},
    {"대기", "이번 턴의 행동을 마칩니다."},
    {"퇴각", "비활성 항목: 선택하면 오류음이 납니다.", false},
    {"음량", "←/→ 또는 ◀ ▶ 를 눌러 값을 바꿉니다."},
    {"글자 속도", "조절 항목: 설정 화면과 같은 방식입니다."},
    {"장비", "목록이 길면 휠·드래그·방향키로 스크롤됩니다."},
    {"능력치", "커서가 보이는 범위를 벗어나면 자동으로 스크롤됩니다."},
    {"전황", "아래쪽의 깜빡이는 화살표는 남은 항목을 뜻합니다."},
    {"부대 목록", "마우스를 올려 두면 이 설명(툴팁)이 나타납니다."},
    {"턴 종료", "마지막 항목입니다."},
};
// Zero-based positions in kSampleRows of the two rows whose value can be changed; they must move
// along with the entries.
constexpr std::uint64_t kVolumeRow = 5;
constexpr std::uint64_t kTextSpeedRow = 6;

// The position of a label is the numeric value of its GalleryAction, because the constructor
// stores the index and update_screens_page() casts it back. A label out of order would start the
// wrong action.
constexpr std::string_view kScreenRows[kGalleryActionCount] = {
    "타이틀 화면",
    "설정 (오버레이)",
    "제작진",
    "오류 화면",
    "게임 오버",
    "데이터 팩을 불러와 게임 시작",
    "배경음: title",
    "배경음: battle (교차 페이드)",
    "배경음 정지 (페이드 아웃)",
    "징글: victory (1회)",
    "효과음: levelup",
    "종료",
};

// A pressable box of the dialogue and gauge pages, also pressed by its letter key.
struct GalleryButton {
    std::string_view label;
    Rect rect;
    Key key;
};

// update_dialogue_page() picks these by index: 0 opens the choices, 1 the yes/no question and 2
// moves to the next sample.
constexpr GalleryButton kDialogueButtons[] = {
    {"선택지 [C]", {8, 25, 92, 18}, Key::C},
    {"예/아니오 [Y]", {104, 25, 92, 18}, Key::Y},
    {"다음 예시 [N]", {200, 25, 92, 18}, Key::N},
};
constexpr GalleryButton kToastButton{"토스트 [T]", {250, 196, 106, 18}, Key::T};
constexpr GalleryButton kBannerButton{"배너 [B]", {362, 196, 106, 18}, Key::B};

// The position in this list also selects the column of the sheet that is drawn. Sheets are cut
// into four columns and six rows, so a fifth entry would reach past the right edge.
constexpr std::string_view kUnitSheets[] = {"units/short_infantry_player", "units/archer_ally",
                                            "units/light_cavalry_enemy", "units/sorcerer_player"};
constexpr std::string_view kIcons[] = {"gold", "hp", "mp", "atk", "def", "move", "exp"};

constexpr float kTabBarBottom = 18;
// The bottom of the walking sprites, just inside their panel.
constexpr float kSpriteFloor = 71;

// The pointer lies on the drawing area (a pointer over the letterbox bars lies outside it).
bool pointer_inside(const Input& input, const gfx::Gfx& gfx) {
    return in_area(input.pointer, gfx.canvas().screen_size());
}

bool pointer_inside(const GalleryContext& ctx) {
    return pointer_inside(ctx.input, ctx.gfx);
}

// The product is rounded, not the width of one tab, so rounding errors do not add up from left to
// right. With five tabs on 480 units they start at 0, 96, 192, 288 and 384.
float tab_left(float width, std::uint64_t k) {
    return std::round(width / static_cast<float>(kGalleryPages) * static_cast<float>(k));
}

float tab_width(float width) {
    return std::round(width / static_cast<float>(kGalleryPages));
}

// The widest the wrapping sample may grow on a drawing area of this width.
float wrap_limit(float width) {
    // The outer max has the last word: a width of 480 allows 440, a width of 300 allows 260, and a
    // width of 120 would allow 80 but still gets 96.
    return std::max(96.0f, std::min(440.0f, width - 40));
}

// Does not look at input_consumed; callers check that first and set it after a press.
bool button_pressed(const GalleryButton& button, const Input& input, const platform::KeySet& keys) {
    return keys.went_down(button.key) || (input.click && in_rect(*input.click, button.rect));
}

void draw_gallery_button(const GalleryContext& ctx, const GalleryButton& button) {
    gfx::Gfx& gfx = ctx.gfx;
    const Rect r = button.rect;
    ui::draw_panel(gfx.renderer(), r, true, 1);
    // The highlight sits 3 units inside the frame, and its size is held at 0 or more for boxes
    // smaller than that margin.
    if (pointer_inside(ctx) && in_rect(ctx.input.pointer, r))
        ui::draw_selection_highlight(
            gfx.renderer(), {r.x + 3, r.y + 3, std::max(r.w - 6, 0.0f), std::max(r.h - 6, 0.0f)}, ctx.time);
    const float w = gfx.measure_text(button.label, FontKind::Small, 1);
    gfx.draw_text(button.label, r.x + std::round((r.w - w) / 2), r.y + 3, kT5);
}

void draw_separator(platform::Renderer& r, float x, float y, float w) {
    r.fill_rect({x, y, w, 1}, kSeparatorDark);
    r.fill_rect({x, y + 1, w, 1}, kSeparatorLight);
}

float right_aligned(gfx::Gfx& gfx, std::string_view text, float right, float y, const gfx::TextStyle& style) {
    // Measured with the font and scale of the style that draws it; any other pair would miss the
    // right edge.
    const float w = gfx.measure_text(text, style.font, style.scale);
    return gfx.draw_text(text, right - w, y, style);
}

// Describes the track that was requested, which may not be playing yet. The sound's state is asked
// for on each call, so the text changes by itself from loading to playing or to a missing file.
std::string music_status(const GalleryContext& ctx) {
    const std::optional<std::string>& track = ctx.audio.requested();
    if (!track) return "배경음: 없음";
    std::string_view state = "불러오는 중";
    switch (ctx.assets.request_sound(fmt::format("bgm/{}", *track))) {
        case assets::AssetState::Loading:
            break;
        case assets::AssetState::Ready:
            state = "재생";
            break;
        case assets::AssetState::Failed:
            state = "파일 없음";
            break;
    }
    return fmt::format("배경음: {} ({})", *track, state);
}

struct NumberRow {
    std::string label;
    std::string value;
};

std::vector<NumberRow> number_rows(std::uint64_t now) {
    // Stops at 0, because the times are unsigned and a clock set to a small number would otherwise
    // wrap to a far future time.
    auto ago = [now](std::uint64_t seconds) { return now > seconds ? now - seconds : 0; };
    // The offsets are in seconds: 300 is 5 minutes, 10800 is 3 * 3600 for three hours, and 3456000
    // is 40 * 86400 for forty days, matching the labels beside them.
    return {
        {"천 단위", gfx::format_grouped(1234567)},
        {"음수", gfx::format_grouped(-45000)},
        {"비율", ui::format_ratio(1200, 1500)},
        {"백분율", fmt::format("{}%", 80)},
        {"플레이 시간", fmt::format("{}:{:02}:{:02}", 3, 25, 7)},
        {"5분 전", ui::format_time_ago(ago(300), now)},
        {"3시간 전", ui::format_time_ago(ago(10800), now)},
        {"40일 전", ui::format_time_ago(ago(3456000), now)},
        {"오늘 (UTC)", ui::civil_date(now)},
    };
}

}  // namespace

std::string_view gallery_wrap_sample() {
    return kWrapSample;
}

// Goes round three sizes: 480×270, 640×480, 1280×800 and back to the first. A canvas of any other
// size also goes to 480×270, so the cycle can be joined from anywhere.
Size next_gallery_canvas(Size current) {
    if (current == Size{480, 270}) return {640, 480};
    if (current == Size{640, 480}) return {1280, 800};
    return {480, 270};
}

// The menu of screens depends on no context and is finished here. The sample menu only gets its
// row size for now; enter() replaces it with the real one.
GalleryScreen::GalleryScreen() {
    sample_menu_.row_height = 16;
    sample_menu_.width = 120;
    screen_kinds_.reserve(kGalleryActionCount);
    std::vector<ui::MenuItem> rows;
    for (std::size_t i = 0; i < kGalleryActionCount; ++i) {
        // Kept parallel to the rows, so that the index of a confirmed row finds its action.
        screen_kinds_.push_back(static_cast<std::uint8_t>(i));
        rows.push_back(ui::MenuItem::plain(std::string(kScreenRows[i])));
    }
    screens_menu_ = ui::Menu::create(std::move(rows), 14);
    screens_menu_.x = 8;
    screens_menu_.y = 25;
    screens_menu_.row_height = 16;
    screens_menu_.prefix_width = 0;
    screens_menu_.width = 212;
    screens_menu_.cancellable = false;
    screens_menu_.wrap = true;
    screens_menu_.framed = true;
    screens_menu_.focused = true;
    screens_menu_.font = FontKind::Main;
}

GalleryScreen::~GalleryScreen() = default;

// Makes the complete list anew from the two values, as the menu holds finished text. Called on
// entering and after each adjustment.
std::vector<ui::MenuItem> GalleryScreen::sample_rows(std::uint8_t volume, std::uint8_t text_speed) {
    std::vector<ui::MenuItem> rows;
    rows.reserve(std::size(kSampleRows));
    for (std::size_t i = 0; i < std::size(kSampleRows); ++i) {
        ui::MenuItem item = ui::MenuItem::plain(std::string(kSampleRows[i].label));
        item.enabled = kSampleRows[i].enabled;
        if (i == 1) item.value = "MP 6";
        if (i == 2) item.value = "3개";
        if (i == kVolumeRow) {
            item.value = fmt::format("{}%", volume);
            item.adjustable = true;
        }
        if (i == kTextSpeedRow) {
            // The remainder keeps the index inside the label table whatever number is passed in.
            item.value = std::string(store::kTextSpeedLabels[text_speed % store::kTextSpeedLabels.size()]);
            item.adjustable = true;
        }
        rows.push_back(std::move(item));
    }
    return rows;
}

// Made afresh for each update and draw, so the copied values such as dt, time and window size are
// current. The initialisers are matched to the fields by position, so their order must follow the
// struct. The builders at the end capture app and hooks by reference and must not be kept longer
// than those live.
GalleryContext gallery_context(ScreenContext& app) {
    const ScreenHooks& hooks = app.hooks();
    return {
        app.gfx,
        app.audio,
        app.assets,
        app.toasts,
        app.input,
        app.window().input().keys,
        app.log(),
        app.game.get(),
        app.data_dirs.pack_display,
        app.window().size(),
        app.settings.text_speed,
        app.dt,
        app.time,
        [&app, &hooks](std::string title, std::vector<std::string> lines) {
            // A program may leave a hook unset; the null pointer then tells perform() that there
            // is no such screen.
            return hooks.error ? hooks.error(app, std::move(title), std::move(lines)) : nullptr;
        },
        [&app, &hooks] { return hooks.game_over ? hooks.game_over(app) : nullptr; },
        [&app, &hooks] { return hooks.loading ? hooks.loading(app, false) : nullptr; },
    };
}

void GalleryScreen::enter(ScreenContext& app, bool resumed) {
    // Coming back from a screen opened on top keeps the page, cursors and sample values as they
    // were left.
    if (resumed) return;
    const GalleryContext ctx = gallery_context(app);
    rewrap(ctx);
    // Nine of the twelve rows are visible at once, so the sample also shows scrolling.
    sample_menu_ = ui::Menu::create(sample_rows(volume_sample_, text_speed_sample_), 9);
    sample_menu_.x = 160;
    sample_menu_.y = 23;
    sample_menu_.row_height = 16;
    sample_menu_.width = 150;
    sample_menu_.cancellable = true;
    sample_menu_.wrap = true;
    sample_menu_.framed = true;
    sample_menu_.focused = true;
    sample_menu_.font = FontKind::Main;
    load_sample(ctx);
}

void GalleryScreen::load_sample(const GalleryContext& ctx) {
    // sample_ just keeps counting, and the remainder brings it back into the table: with three
    // samples, number 4 shows the second one.
    const DialogueSample& s = kDialogueSamples[sample_ % std::size(kDialogueSamples)];
    // A new box is made each time, so the text starts again from its first page and is laid out
    // for the present canvas.
    message_box_ = ui::MessageBox::create(ctx.gfx, s.speaker, s.portrait, s.text);
}

// Must be called after each change of wrap_width_; the fonts page draws the stored lines and does
// not wrap them itself.
void GalleryScreen::rewrap(const GalleryContext& ctx) {
    wrap_lines_ = gfx::wrap_text(ctx.gfx, kWrapSample, FontKind::Main, 1, wrap_width_);
}

bool GalleryScreen::tooltip_shown(const ScreenContext& app) const {
    return tooltip_shown(app.input, app.gfx);
}

std::optional<platform::Point> GalleryScreen::tooltip_anchor(const Input& input, const gfx::Gfx& gfx) const {
    // Also guards the table lookup in draw_menu_page(), which reads kSampleRows at this row
    // whenever an anchor is returned.
    if (page_ != 1 || !help_.row || *help_.row >= std::size(kSampleRows)) return std::nullopt;
    return help_.anchor(sample_menu_, input, pointer_inside(input, gfx), kGalleryTooltipDelay);
}

// Asks for the anchor instead of testing on its own, so the answer agrees with what the menu page
// draws.
bool GalleryScreen::tooltip_shown(const Input& input, const gfx::Gfx& gfx) const {
    return tooltip_anchor(input, gfx).has_value();
}

// ---- update

ScreenRequest GalleryScreen::update(ScreenContext& app) {
    return update(gallery_context(app));
}

ScreenRequest GalleryScreen::update(const GalleryContext& ctx) {
    // A returned request, even an empty one, ends the update here; nullopt lets the page have its
    // turn.
    if (auto request = page_keys(ctx)) return std::move(*request);
    if (auto request = canvas_key(ctx)) return std::move(*request);
    switch (page_) {
        case 0:
            update_fonts_page(ctx);
            break;
        case 1:
            update_menu_page(ctx);
            break;
        case 2:
            update_dialogue_page(ctx);
            break;
        case 3:
            update_gauges_page(ctx);
            break;
        default:
            // The only page that can ask for another screen; the others fall through to the empty
            // request below.
            return update_screens_page(ctx);
    }
    return {};
}

// Finds the page asked for by key or by a click on the tab bar. The tests run in order and a later
// match replaces an earlier one, so a digit beats Tab and a click beats both.
std::optional<ScreenRequest> GalleryScreen::page_keys(const GalleryContext& ctx) {
    Input& input = ctx.input;
    if (input.input_consumed) return std::nullopt;
    const platform::KeySet& keys = ctx.keys;
    const std::uint64_t next = (page_ + 1) % kGalleryPages;
    // The page count is added before taking 1 away because the numbers are unsigned: with five
    // pages, page 0 gives (0 + 4) % 5 = 4 instead of wrapping.
    const std::uint64_t previous = (page_ + kGalleryPages - 1) % kGalleryPages;
    std::optional<std::uint64_t> candidate;
    if (keys.went_down(Key::Tab)) {
        candidate = keys.is_down(Key::LeftShift) || keys.is_down(Key::RightShift) ? previous : next;
    } else if (keys.went_down(Key::PageDown)) {
        candidate = next;
    } else if (keys.went_down(Key::PageUp)) {
        candidate = previous;
    }
    constexpr Key kDigits[] = {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5};
    // Needs a digit key for each page: adding a page means adding a key to kDigits.
    for (std::uint64_t k = 0; k < kGalleryPages; ++k)
        if (keys.went_down(kDigits[k])) candidate = k;
    if (input.click && input.click->y >= 0 && input.click->y <= kTabBarBottom) {
        const float width = ctx.gfx.canvas().screen_size().w;
        for (std::uint64_t k = 0; k < kGalleryPages; ++k) {
            const float left = tab_left(width, k);
            // Both edges count as inside, so a click exactly on a shared edge matches two tabs;
            // the break gives it to the left one.
            if (input.click->x >= left && input.click->x <= left + tab_width(width)) {
                candidate = k;
                break;
            }
        }
    }
    if (!candidate) return std::nullopt;
    // Consumed even if the page is already open. In that case the page still runs its update, so
    // animations go on, but the press does nothing there.
    input.input_consumed = true;
    if (*candidate == page_) return std::nullopt;
    page_ = *candidate;
    // A dialog belongs to the dialogue page and would otherwise be waiting there on the next
    // visit.
    dialog_ = std::monostate{};
    ctx.audio.play_cue(ctx.assets, "cursor");
    return ScreenRequest{};
}

std::optional<ScreenRequest> GalleryScreen::canvas_key(const GalleryContext& ctx) {
    Input& input = ctx.input;
    if (input.input_consumed || !ctx.keys.went_down(Key::V)) return std::nullopt;
    const Size size = next_gallery_canvas(ctx.gfx.canvas().size());
    // The new size has to be in place before the steps below, since the wrap limit and the message
    // box depend on it.
    ctx.gfx.canvas().set_size(size.w, size.h);
    wrap_width_ = std::min(wrap_width_, wrap_limit(size.w));
    rewrap(ctx);
    // An open dialog was positioned for the old canvas, so it is dropped instead of being moved.
    dialog_ = std::monostate{};
    // Rebuilding also restarts the current sample, so any text already revealed is shown again
    // from the beginning.
    load_sample(ctx);
    input.input_consumed = true;
    ctx.audio.play_cue(ctx.assets, "cursor");
    ui::push_toast(ctx.toasts, fmt::format("캔버스 {}×{}", size.w, size.h));
    return ScreenRequest{};
}

void GalleryScreen::update_fonts_page(const GalleryContext& ctx) {
    const Input& input = ctx.input;
    if (input.input_consumed || !input.dir) return;
    if (*input.dir != Direction::Left && *input.dir != Direction::Right) return;
    const float step = *input.dir == Direction::Right ? 8.0f : -8.0f;
    // Moves in steps of 8 but stops at the limits, so 436 plus 8 becomes 440 on a canvas 480 wide.
    // From there a step left gives 432.
    wrap_width_ = std::min(wrap_limit(ctx.gfx.canvas().screen_size().w), std::max(96.0f, wrap_width_ + step));
    rewrap(ctx);
    ctx.audio.play_cue(ctx.assets, "cursor");
}

void GalleryScreen::update_menu_page(const GalleryContext& ctx) {
    ui::AudioCues cues(ctx.audio, ctx.assets);
    // Read before the menu moves it, so that track() receives the old cursor along with the
    // updated menu.
    const std::uint64_t cursor = sample_menu_.cursor;
    const ui::MenuEvent event = sample_menu_.update(ctx.input, ctx.gfx, cues);
    help_.track(sample_menu_, ctx.input, pointer_inside(ctx), cursor, ctx.dt);
    switch (event.kind) {
        case ui::MenuEvent::Kind::Confirmed:
            if (event.index < sample_menu_.items.size())
                ui::push_toast(ctx.toasts, fmt::format("‘{}’ 선택", sample_menu_.items[event.index].label));
            break;
        case ui::MenuEvent::Kind::Adjusted:
            // The sum is clamped before it is narrowed to a byte: volume 0 with a delta of -1
            // gives -10 and then 0, where narrowing first would give 246.
            if (event.index == kVolumeRow)
                volume_sample_ =
                    static_cast<std::uint8_t>(std::clamp(volume_sample_ + 10 * event.delta, 0, 100));
            // Goes round four speeds. Adding 4 keeps the sum from going negative, so speed 0 with
            // a delta of -1 gives 3 % 4 = 3.
            if (event.index == kTextSpeedRow)
                text_speed_sample_ = static_cast<std::uint8_t>((text_speed_sample_ + 4 + event.delta) % 4);
            // The value texts are part of the rows, so a change shows only after the rows are
            // replaced. The cursor is not set here.
            sample_menu_.set_items(sample_rows(volume_sample_, text_speed_sample_));
            break;
        case ui::MenuEvent::Kind::Cancelled:
            ui::push_toast_str(ctx.toasts, "취소 (X / Esc / 오른쪽 클릭)");
            break;
        default:
            break;
    }
}

void GalleryScreen::update_dialogue_page(const GalleryContext& ctx) {
    Input& input = ctx.input;
    ui::AudioCues cues(ctx.audio, ctx.assets);
    // An open dialog takes the whole update: both branches return before the buttons and the
    // message box, so the text behind it stands still until the question is answered.
    if (auto* menu = std::get_if<ui::MenuDialog>(&dialog_)) {
        const ui::MenuDialogResult answer = menu->update(input, ctx.gfx, cues);
        if (answer.kind == ui::MenuDialogResult::Kind::Chosen) {
            // Rows count from 0 but the result is shown counting from 1. It is written before the
            // dialog is cleared.
            result_ = fmt::format("선택지 {}번", answer.index + 1);
            dialog_ = std::monostate{};
        }
        return;
    }
    if (auto* confirm = std::get_if<ui::ConfirmDialog>(&dialog_)) {
        const ui::Answer answer = confirm->update(input, cues);
        if (answer == ui::Answer::Nothing) return;
        result_ = answer == ui::Answer::Yes ? "예" : "아니오";
        dialog_ = std::monostate{};
        return;
    }
    const platform::KeySet& keys = ctx.keys;
    if (!input.input_consumed) {
        // Each button branch returns, so the press that opens a dialog or changes the sample does
        // not also turn the message box's page.
        if (button_pressed(kDialogueButtons[0], input, keys)) {
            input.input_consumed = true;
            ctx.audio.play_cue(ctx.assets, "confirm");
            ui::MenuDialog menu = ui::MenuDialog::create(
                ctx.gfx, "어디로 향하시겠습니까?",
                {"북쪽 관문으로 진군한다", "마을에서 병사를 모은다", "잠시 쉬어 간다"}, true, 2);
            // Its bottom edge 22 units above the dialogue box.
            const float dy = ctx.gfx.canvas().screen_size().h - 90 - (menu.y + menu.h);
            // The frame and the menu inside it hold separate positions, so both move by the same
            // amount; otherwise the rows would leave the frame. On a canvas 270 high the frame's
            // bottom ends at 180.
            menu.y += dy;
            menu.menu.y += dy;
            dialog_ = std::move(menu);
            return;
        }
        if (button_pressed(kDialogueButtons[1], input, keys)) {
            input.input_consumed = true;
            ctx.audio.play_cue(ctx.assets, "confirm");
            dialog_ = ui::ConfirmDialog::create(ctx.gfx, "정말로 출진하시겠습니까?");
            return;
        }
        if (button_pressed(kDialogueButtons[2], input, keys)) {
            input.input_consumed = true;
            ctx.audio.play_cue(ctx.assets, "confirm");
            ++sample_;
            load_sample(ctx);
            return;
        }
    }
    // Reached even when the input was consumed elsewhere, so the text keeps appearing. A finished
    // sample leads straight on to the next one.
    if (message_box_ && message_box_->update(input, keys, ctx.dt, ctx.text_speed) == ui::FlowStep::Finished) {
        ++sample_;
        load_sample(ctx);
    }
}

void GalleryScreen::update_gauges_page(const GalleryContext& ctx) {
    Input& input = ctx.input;
    const platform::KeySet& keys = ctx.keys;
    // Time is added first, so a banner that has run out is removed before a press could be spent
    // on skipping it.
    if (banner_) {
        banner_->elapsed += ctx.dt;
        if (banner_->elapsed >= banner_->duration) {
            banner_.reset();
        } else if (!input.input_consumed && (input.confirm || input.click)) {
            // Straight to its closing fade.
            banner_->elapsed = std::max(banner_->elapsed, banner_->duration - gfx::kTitleCardFadeOut);
            // The press that skips the banner must not also reach the buttons tested below.
            input.input_consumed = true;
        }
    }
    if (!input.input_consumed && button_pressed(kToastButton, input, keys)) {
        input.input_consumed = true;
        ctx.audio.play_cue(ctx.assets, "confirm");
        ++toast_count_;
        ui::push_toast(ctx.toasts,
                       fmt::format("알림 {}: 토스트는 모든 화면 위에 잠시 표시됩니다.", toast_count_));
    }
    // Pressing again while a banner is up, for instance by its key, cannot get here, because the
    // skip above has consumed it only for confirm and clicks; a plain B press does, and starts the
    // banner over from 0.
    if (!input.input_consumed && button_pressed(kBannerButton, input, keys)) {
        input.input_consumed = true;
        ctx.audio.play_cue(ctx.assets, "confirm");
        banner_ = gfx::TitleCard{"제1장", "탁현의 의병", 0, 2.6f};
    }
}

ScreenRequest GalleryScreen::update_screens_page(const GalleryContext& ctx) {
    ui::AudioCues cues(ctx.audio, ctx.assets);
    const ui::MenuEvent event = screens_menu_.update(ctx.input, ctx.gfx, cues);
    // The list of actions is checked for size before the index is used on it.
    if (event.kind != ui::MenuEvent::Kind::Confirmed || event.index >= screen_kinds_.size()) return {};
    return perform(ctx, static_cast<GalleryAction>(screen_kinds_[event.index]));
}

ScreenRequest GalleryScreen::perform(const GalleryContext& ctx, GalleryAction action) {
    // The screens that live outside the shell come from the program's builders; a program without one
    // stays on the gallery.
    auto open = [&ctx](std::string_view what, ScreenPtr screen, bool replace) -> ScreenRequest {
        // The builder was missing or returned nothing; the log names the screen, and the empty
        // request leaves the gallery open.
        if (!screen) {
            ctx.log.error(target::kApp, fmt::format("gallery: no {} screen to open", what));
            return {};
        }
        return replace ? replace_request(std::move(screen)) : push_request(std::move(screen));
    };
    switch (action) {
        case GalleryAction::Title:
            return flow_request({FlowEvent::ToTitle{}});
        case GalleryAction::Settings:
            return push_settings_screen();
        case GalleryAction::Credits:
            return push_credits_screen();
        case GalleryAction::Error: {
            std::vector<std::string> lines{
                "오류 화면은 제목, 자세한 내용(줄바꿈·스크롤), 선택 메뉴로 이루어집니다.",
                "technical detail: example error text for bug reports"};
            // Errors and the game over are pushed on top of the gallery, while starting the game
            // below replaces it.
            return open("error", ctx.error_screen("오류 화면 예시", std::move(lines)), false);
        }
        case GalleryAction::GameOver:
            return open("game-over", ctx.game_over_screen(), false);
        case GalleryAction::StartGame:
            return open("loading", ctx.loading_screen(), true);
        case GalleryAction::MusicTitle:
            // Playing and stopping music returns an empty request, so this page stays open and its
            // status text shows the new track.
            ctx.audio.play_music("title");
            return {};
        case GalleryAction::MusicBattle:
            ctx.audio.play_music("battle");
            return {};
        case GalleryAction::MusicStop:
            ctx.audio.stop_music();
            return {};
        case GalleryAction::JingleVictory:
            ctx.audio.play_music_once("victory");
            return {};
        case GalleryAction::CueLevelUp:
            ctx.audio.play_cue(ctx.assets, "levelup");
            return {};
        case GalleryAction::Quit:
            return {ScreenRequest::Quit{}};
    }
    return {};
}

// ---- drawing

void GalleryScreen::draw(ScreenContext& app) {
    draw(gallery_context(app));
}

void GalleryScreen::draw(const GalleryContext& ctx) {
    const Size area = ctx.gfx.canvas().screen_size();
    ctx.gfx.renderer().fill_rect({0, 0, area.w, area.h}, rgb(10, 13, 28));
    switch (page_) {
        case 0:
            draw_fonts_page(ctx);
            break;
        case 1:
            draw_menu_page(ctx);
            break;
        case 2:
            draw_dialogue_page(ctx);
            break;
        case 3:
            draw_gauges_page(ctx);
            break;
        default:
            draw_screens_page(ctx);
            break;
    }
    // Drawn after the page so that the bar covers anything reaching up into it.
    draw_tabs(ctx);
}

void GalleryScreen::draw_tabs(const GalleryContext& ctx) {
    gfx::Gfx& gfx = ctx.gfx;
    const float width = gfx.canvas().screen_size().w;
    gfx.renderer().fill_rect({0, 0, width, kTabBarBottom + 1}, rgb(3, 6, 26));
    const Point pointer = ctx.input.pointer;
    // A pointer beside the drawing area could still have a y within the bar, so being inside is
    // tested first.
    const bool pointer_on_bar = pointer_inside(ctx) && pointer.y <= kTabBarBottom;
    for (std::uint64_t k = 0; k < kGalleryPages; ++k) {
        const Rect tab{tab_left(width, k), 0, tab_width(width), kTabBarBottom};
        const bool current = k == page_;
        ui::draw_panel(gfx.renderer(), tab, !current, 1);
        const bool hovered = pointer_on_bar && pointer.x >= tab.x && pointer.x <= tab.x + tab.w;
        // The current tab stays gold even under the pointer; hovering only changes the others.
        const Color color = current ? kGold : hovered ? kBody : kSecondary;
        const std::string label = fmt::format("{} {}", k + 1, kGalleryPageNames[k]);
        const float w = gfx.measure_text(label, FontKind::Main, 1);
        gfx.draw_text(label, tab.x + std::round((tab.w - w) / 2), 1, {kShadow, color, FontKind::Main, 1});
    }
}

void GalleryScreen::draw_fonts_page(const GalleryContext& ctx) {
    gfx::Gfx& gfx = ctx.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size area = gfx.canvas().screen_size();
    const float W = area.w;
    const float H = area.h;

    ui::draw_panel(r, {8, 23, W - 16, 146}, false, 1);
    gfx.draw_text("Galmuri11 · 12px (본문·대사)", 18, 29, kT2);
    for (std::size_t i = 0; i < std::size(kFontSamples); ++i)
        gfx.draw_text(kFontSamples[i], 18, 41 + 16 * static_cast<float>(i), kT1);
    gfx.draw_text("Galmuri9 · 10px (작은 숫자·설명)", 18, 91, kT2);
    for (std::size_t i = 0; i < std::size(kFontSamples); ++i)
        gfx.draw_text(kFontSamples[i], 18, 103 + 12 * static_cast<float>(i), kT5);
    right_aligned(gfx, kLargeTitle, W - 20, 105, {kShadow, kGold, FontKind::Main, 2});
    right_aligned(gfx, "Galmuri11 ×2 (24px)", W - 20, 139, kT2);

    ui::draw_panel(r, {8, 174, W - 16, H - 195}, true, 1);
    gfx.draw_text(fmt::format("자동 줄바꿈 · 폭 {}px (←/→로 조절)", wrap_width_), 16, 178, kT2);
    // Height left for text under the heading. At 270 high this is 63 - 10 = 53, which fits three
    // lines of 16; at 207 or less it is -10, and neither the ruler nor any text is drawn.
    const float text_h = std::max(H - 207, 0.0f) - 10;
    // The lines start at x = 16, so this ruler stands exactly where the wrapping width ends.
    if (text_h > 0) r.fill_rect({wrap_width_ + 16, 190, 1, text_h}, {1, 138.0f / 255, 122.0f / 255, 0.6f});
    const std::size_t fit = text_h > 0 ? static_cast<std::size_t>(std::floor(text_h / 16)) : 0;
    const std::size_t shown = std::min(wrap_lines_.size(), fit);
    for (std::size_t i = 0; i < shown; ++i)
        gfx.draw_text(wrap_lines_[i], 16, 190 + 16 * static_cast<float>(i), kT1);
    // The arrow means that lines were cut off at the bottom; this panel does not scroll.
    if (shown < wrap_lines_.size())
        gfx::fill_triangle(r, {W - 21, H - 30}, {W - 15, H - 30}, {W - 18, H - 26}, kGold);

    const std::vector<std::string>& errors = gfx.font_errors();
    if (!errors.empty()) {
        std::string names;
        for (const std::string& e : errors)
            names += (names.empty() ? "" : ", ") + e;
        gfx.draw_text(fmt::format("글꼴 없음(대체 글꼴 사용): {}", names), 10, H - 15,
                      {std::nullopt, kWarning, FontKind::Small, 1});
        // The warning uses the same place as the status line below, so only one of them is drawn.
        return;
    }
    const gfx::Canvas& canvas = gfx.canvas();
    const Size window = ctx.window;
    const float factor = static_cast<float>(canvas.factor());
    gfx.draw_text(fmt::format("캔버스 {}×{} (V 전환)  S={}  창 {}×{}  렌더 {}×{}  글꼴 정상", canvas.size().w,
                              canvas.size().h, canvas.factor(), window.w, window.h, canvas.size().w * factor,
                              canvas.size().h * factor),
                  10, H - 15, kT2);
}

void GalleryScreen::draw_menu_page(const GalleryContext& ctx) {
    gfx::Gfx& gfx = ctx.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size area = gfx.canvas().screen_size();
    const float H = area.h;
    // Left edge of the right-hand column: 154 units of panel plus a margin of 8. On a canvas 480
    // wide it is 318.
    const float u = area.w - 162;
    const double t = ctx.time;
    // The picture context refers to this object, so it is declared first and lives until the page
    // is drawn.
    gfx::StorePictures pictures(ctx.assets);
    gfx::PictureContext cx{gfx, pictures, ctx.pack};

    ui::draw_panel(r, {8, 23, 144, 44}, false, 1);
    gfx.draw_text("기본 창", 18, 29, kT1);
    gfx.draw_text("메뉴·대화의 창", 18, 47, kT3);
    ui::draw_panel(r, {8, 73, 144, 44}, true, 1);
    gfx.draw_text("패널 창", 18, 79, kT1);
    gfx.draw_text("정보·목록의 창", 18, 97, kT3);

    ui::draw_panel(r, {8, 123, 144, 60}, false, 1);
    ui::draw_cursor_row(r, {13, 129, 134, 16}, true, t);
    gfx.draw_text("선택 (활성)", 25, 129, kT1);
    ui::draw_cursor_row(r, {13, 147, 134, 16}, false, t);
    gfx.draw_text("선택 (비활성)", 25, 147, kT1);
    draw_separator(r, 14, 167, 132);
    gfx::fill_triangle(r, {24, 172}, {24, 178}, {20, 175}, kArrow);
    gfx::fill_triangle(r, {30, 172}, {30, 178}, {34, 175}, kArrow);
    gfx::fill_triangle(r, {43, 177}, {49, 177}, {46, 173}, kGold);
    gfx::fill_triangle(r, {53, 173}, {59, 173}, {56, 177}, kGold);

    ui::draw_panel(r, {8, 189, 144, H - 197}, true, 1);
    gfx.draw_text("16×16 아이콘", 16, 194, kT3);
    for (std::size_t k = 0; k < std::size(kIcons); ++k)
        ui::draw_icon(cx, kIcons[k], 16 + 18 * static_cast<float>(k), 209);

    sample_menu_.draw(gfx, t);
    gfx.draw_text("휠·드래그·방향키, 클릭 선택", sample_menu_.x + 2,
                  sample_menu_.y + sample_menu_.height() + 4, kT3);

    ui::draw_panel(r, {u, 23, 154, 50}, true, 1);
    gfx.draw_text("유닛 스프라이트 (걷기)", u + 8, 28, kT3);
    // Four frames a second, repeating: at 1.25 seconds, 4 * 1.25 = 5 gives frame 1. Negative time
    // is raised to 0 before the cast, as a negative float has no valid unsigned value.
    const std::uint32_t frame = static_cast<std::uint32_t>(std::floor(std::max(4 * t, 0.0))) % 4;
    for (std::size_t k = 0; k < std::size(kUnitSheets); ++k) {
        const float x = u + 12 + 34 * static_cast<float>(k);
        const assets::TextureAnswer sheet = pictures.texture(kUnitSheets[k]);
        // Until the texture is there, a cell of 32 by 32 stands in for its size.
        const float cw = sheet.texture ? std::floor(static_cast<float>(sheet.texture->width()) / 4) : 32;
        const float ch = sheet.texture ? std::floor(static_cast<float>(sheet.texture->height()) / 6) : 32;
        // Every sprite stands on the panel's floor, whatever its cell size.
        if (sheet.state == assets::AssetState::Ready && ch > 32) {
            // Tall cells are reduced by a whole number so that they fit in 32 units: a height of
            // 64 is halved to 32, and 48 is halved to 24.
            const float s = std::ceil(ch / 32);
            const float h = std::round(ch / s);
            r.draw_texture(*sheet.texture, {x, kSpriteFloor - h, std::round(cw / s), h},
                           Rect{static_cast<float>(k) * cw, static_cast<float>(frame) * ch, cw, ch},
                           platform::Flip::None, platform::kWhite);
        } else {
            ui::draw_texture_cell(cx, kUnitSheets[k], cw, ch, static_cast<std::uint32_t>(k), frame, x,
                                  kSpriteFloor - ch, false);
        }
    }

    ui::draw_panel(r, {u, 79, 154, 64}, true, 1);
    ui::draw_texture_or_placeholder(cx, "bg/palace", {u + 4, 83, 146, 56}, gfx::FitMode::Cover);
    gfx.draw_text("배경 그림 (채워 자름)", u + 6, 127, kT3);
    ui::draw_portrait_panel(cx, kDialogueSamples[0].portrait, {u, 149, 64, 80});
    ui::draw_portrait_panel(cx, std::nullopt, {u + 72, 149, 64, 80});
    gfx.draw_text("초상화 64×80 · 없으면 실루엣", u, 230, kT3);

    // Drawn last so that it lies over the panels. An anchor implies a valid row, so help_.row can
    // be read here.
    if (const std::optional<platform::Point> anchor = tooltip_anchor(ctx.input, ctx.gfx))
        ui::draw_tooltip(gfx, kSampleRows[*help_.row].help, anchor->x, anchor->y);
}

void GalleryScreen::draw_dialogue_page(const GalleryContext& ctx) {
    gfx::Gfx& gfx = ctx.gfx;
    const Size area = gfx.canvas().screen_size();
    gfx::StorePictures pictures(ctx.assets);
    gfx::PictureContext cx{gfx, pictures, ctx.pack};

    // Falls back to the plain backdrop until the picture is ready, so no placeholder fills the
    // whole screen.
    if (ctx.assets.texture("bg/palace").state == assets::AssetState::Ready)
        ui::draw_texture_or_placeholder(cx, "bg/palace", {0, 0, area.w, area.h}, gfx::FitMode::Cover);
    else
        ui::draw_backdrop(gfx.renderer(), area.w, area.h, ctx.time);
    for (const GalleryButton& button : kDialogueButtons)
        draw_gallery_button(ctx, button);
    gfx.draw_text(fmt::format("결과: {}", result_), 300, 27, kT4);
    if (message_box_) message_box_->draw(cx, ctx.time);
    // Dialogs come after the message box and therefore cover it. Only the yes/no question darkens
    // what is behind it.
    if (const auto* menu = menu_dialog()) {
        menu->draw(gfx, ctx.time);
    } else if (const auto* confirm = confirm_dialog()) {
        gfx.renderer().fill_rect({0, 0, area.w, area.h}, {0, 0, 0, 0.35f});
        confirm->draw(gfx, ctx.time);
    }
}

void GalleryScreen::draw_gauges_page(const GalleryContext& ctx) {
    gfx::Gfx& gfx = ctx.gfx;
    platform::Renderer& r = gfx.renderer();
    const float H = gfx.canvas().screen_size().h;
    // Swings smoothly between 0 and 1, once in about 7.9 seconds (2π / 0.8), and drives the moving
    // gauges below.
    const float p = static_cast<float>((std::sin(0.8 * ctx.time) + 1) / 2);
    using Tag = ui::GaugeKind::Tag;

    ui::draw_panel(r, {8, 23, 234, H - 31}, false, 1);
    struct GaugeRow {
        std::string_view label;
        std::int64_t value;
        std::int64_t max;
        Tag kind;
    };
    const GaugeRow gauges[] = {
        {"병력", 1500, 1500, Tag::ByFraction},
        {"병력 (60%)", 900, 1500, Tag::ByFraction},
        {"병력 (40%)", 600, 1500, Tag::ByFraction},
        {"병력 (10%)", 150, 1500, Tag::ByFraction},
        {"병력 (변화)", static_cast<std::int64_t>(std::round(1500 * p)), 1500, Tag::ByFraction},
        {"책략 MP", 18, 30, Tag::Blue},
        {"경험치", 72, 100, Tag::Gold},
        {"사기", 80, 100, Tag::Purple},
    };
    // Rows are 23 units apart; the eighth starts at 29 + 7 * 23 = 190, clear of the caption at
    // 213. Another row would run into it.
    for (std::size_t i = 0; i < std::size(gauges); ++i)
        ui::draw_labeled_gauge(gfx, gauges[i].label, 18, 29 + 23 * static_cast<float>(i), 214,
                               gauges[i].value, gauges[i].max, ui::GaugeKind::of(gauges[i].kind));
    gfx.draw_text("막대만 있는 게이지", 18, 213, kT3);
    const ui::GaugeKind bars[] = {ui::GaugeKind::of(Tag::ByFraction), ui::GaugeKind::of(Tag::Blue),
                                  ui::GaugeKind::of(Tag::Gold), ui::GaugeKind::custom_color(kGold)};
    for (std::size_t k = 0; k < std::size(bars); ++k)
        ui::draw_gauge(r, {18 + 55 * static_cast<float>(k), 226, 49, 8}, 100 * p, 100, bars[k]);

    ui::draw_panel(r, {250, 23, 222, 166}, false, 1);
    // A clock set on the screen takes the place of the real time, which makes the time rows
    // repeatable.
    const std::vector<NumberRow> rows = number_rows(clock_ ? clock_() : unix_now());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Nine rows of 17 units end at 182, inside the panel that ends at 189.
        const float top = 29 + 17 * static_cast<float>(i);
        gfx.draw_text(rows[i].label, 260, top + 2, kT3);
        right_aligned(gfx, rows[i].value, 462, top, kT1);
    }
    draw_gallery_button(ctx, kToastButton);
    draw_gallery_button(ctx, kBannerButton);
    gfx.draw_text("토스트는 앱이, 배너는 화면이 그립니다.", 250, 218, kT3);
    // Last, so that the banner covers the panels and buttons while it runs.
    if (banner_) banner_->draw(gfx);
}

void GalleryScreen::draw_screens_page(const GalleryContext& ctx) {
    gfx::Gfx& gfx = ctx.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size area = gfx.canvas().screen_size();
    const float W = area.w;
    ui::draw_backdrop(r, W, area.h, ctx.time);
    screens_menu_.draw(gfx, ctx.time);
    ui::draw_panel(r, {W - 250, 23, 242, 150}, false, 1);
    // The game over offers only its own menu (load, to the title), so neither it nor the title comes back.
    constexpr std::string_view kNotes[] = {"실제 화면을 그대로 엽니다.", "설정·제작진은 X/Esc로 돌아옵니다.",
                                           "게임 오버나 타이틀 화면으로 가면", "갤러리로 돌아오지 않습니다."};
    for (std::size_t i = 0; i < std::size(kNotes); ++i)
        gfx.draw_text(kNotes[i], W - 240, 29 + 16 * static_cast<float>(i), kT1);
    draw_separator(r, W - 242, 99, 226);
    // Asked again on each draw, so a track started from the menu is followed here without any
    // state of its own.
    gfx.draw_text(music_status(ctx), W - 240, 105, kT1);
    gfx.draw_text(ctx.audio.enabled() ? "오디오 사용 가능" : "오디오 잠김 — 첫 입력 후 재생 (웹)", W - 240,
                  121, kT2);
    gfx.draw_text(fmt::format("데이터: {}", ctx.pack_display), W - 240, 134, kT2);
}

// Takes over the screen; the caller's pointer is empty afterwards.
ScreenRequest replace_with_gallery_screen(std::unique_ptr<GalleryScreen> screen) {
    return replace_request(std::move(screen));
}

}  // namespace kestrel::game
