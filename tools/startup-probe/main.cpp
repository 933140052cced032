// The start of the game as a player meets it, measured without a display: SDL's dummy video driver (so the
// software renderer) and its dummy audio driver, which mixes like a sound card at the rate asked for. The
// game runs frame after frame, as fast as it can, from the loading screen until the title is on top and
// idle. Printed: the longest frame begun with the loading screen on top (the one that hands over to the
// title included), the time from the start of the process to the title, and the heap in use at the title. A
// fresh directory stands in for the user's data, so no settings or saves of the machine's user are read.
//
//   kestrel-startup-probe [--data <pack directory>] [--runs <n>] [--frames]
//   kestrel-startup-probe --screen title|drama|battle|camp [--size <W>x<H>] [--frames <n>]
//
// With several runs each is a new process, so that every run starts cold; the medians are printed last.
// `--frames` prints every frame's time on the way (of a single run).
//
// With `--screen` the probe measures a screen's frames instead: the game is started in a window of the size
// given (1440x810 unless told), taken to the screen and left there, and the main thread's processor time of
// each of the next n frames (120 unless told) is taken; their median is printed. The story scene, the
// battle and the camp are the base pack's first ones, reached by loading a quick save that the probe writes
// first by playing there on the test side's headless application. SDL_RENDER_DRIVER=software selects SDL's
// software renderer; SDL_VIDEODRIVER a display (the dummy driver stands in otherwise).

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <sys/wait.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/flow.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/loading.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/shell/window.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/sdl.hpp"
#include "support/base_pack.hpp"
#include "support/reach_screen.hpp"

namespace {

using namespace kestrel;
using Clock = std::chrono::steady_clock;

// Past this the game is taken to be stuck on its way to the title.
constexpr double kGiveUpSeconds = 60.0;

// Everything the heap holds: the arena's chunks in use and the blocks the allocator mapped on its own.
double heap_mib() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Figures {
    double longest_frame_ms = 0;
    double to_title_s = 0;
    double heap_mib = 0;
    std::size_t frames = 0;
};

// Only the log's warnings and errors are shown.
class QuietLog final : public platform::Log {
  public:
    void write(platform::LogLevel level, std::string_view target, std::string_view text) override {
        if (level != platform::LogLevel::Info) inner_.write(level, target, text);
    }

  private:
    platform::StderrLog inner_;
};

game::ScreenHooks probe_hooks() {
    game::ScreenHooks hooks;
    hooks.flow = [](game::App& app, game::FlowEvent event) {
        return game::next_screen_for_flow(app, std::move(event));
    };
    hooks.loading = [](game::ScreenContext&, bool gallery) -> game::ScreenPtr {
        return std::make_unique<game::LoadingScreen>(gallery);
    };
    hooks.error = [](game::ScreenContext&, std::string title,
                     std::vector<std::string> lines) -> game::ScreenPtr {
        return game::ErrorScreen::create(std::move(title), std::move(lines));
    };
    return hooks;
}

// One start of the game; none when it could not start or never reached the title.
std::optional<Figures> one_run(const std::string& pack_dir, Clock::time_point began, bool each_frame) {
    // The drivers may be chosen in the environment; the dummy ones stand in otherwise.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QuietLog log;
    auto sdl = platform::SdlPlatform::open(game::shell::window_config(), log);
    if (!sdl) {
        std::fprintf(stderr, "cannot open the platform: %s\n", sdl.error().c_str());
        return std::nullopt;
    }
    const std::filesystem::path user =
        std::filesystem::temp_directory_path() / fmt::format("kestrel-startup-probe-{}", getpid());
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(user);
    std::optional<Figures> out;
    {
        game::shell::CliOptions cli;
        cli.data = pack_dir;
        auto app = game::App::create((*sdl)->platform(), cli, probe_hooks(),
                                     game::store::DataDirs::create(pack_dir, {pack_dir}),
                                     std::make_unique<game::store::FileStorage>(user),
                                     {.original_mode = game::original::default_original_mode_service()});
        if (!app) {
            std::fprintf(stderr, "cannot start: %s\n", app.error().c_str());
        } else {
            (*app)->with_screen(std::make_unique<game::LoadingScreen>(false));
            Figures f;
            for (;;) {
                const auto top = (*app)->top();
                if (top != nullptr && top->name() == "title" && (*app)->idle()) break;
                if (seconds(Clock::now() - began) > kGiveUpSeconds) {
                    std::fprintf(stderr, "no title after %.0f s (top: %s)\n", kGiveUpSeconds,
                                 top == nullptr ? "none" : std::string(top->name()).c_str());
                    break;
                }
                // The frame may replace the screen on top.
                const std::string shown = top == nullptr ? "-" : std::string(top->name());
                const auto start = Clock::now();
                const bool running = (*app)->frame();
                const double ms = seconds(Clock::now() - start) * 1000.0;
                if (each_frame) std::printf("frame %3zu %7.1f ms  %s\n", f.frames, ms, shown.c_str());
                // The title's own fade-in is not the loading screen's.
                if (shown == "loading") f.longest_frame_ms = std::max(f.longest_frame_ms, ms);
                ++f.frames;
                if (!running) break;
            }
            const auto top = (*app)->top();
            if (top != nullptr && top->name() == "title") {
                f.to_title_s = seconds(Clock::now() - began);
                f.heap_mib = heap_mib();
                out = f;
            } else {
                std::fprintf(stderr, "the game stopped on the way to the title (top: %s)\n",
                             top == nullptr ? "none" : std::string(top->name()).c_str());
            }
        }
    }
    std::filesystem::remove_all(user);
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The processor time this thread has used, in seconds.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Plays the base pack headless to the screen and quick-saves there; the save's files are copied into
// `user`. False when the screen was not reached.
bool write_save(std::string_view screen, const std::filesystem::path& user) {
    test::TestApp t{{480, 270}, game::ProgramHookOptions{.battle_seed = [] { return 1'700'000'000u; }}};
    t.draw_one_in(1'000'000);
    test::add_base_pack(t.platform().files);
    t.start(game::call_hook(t.app().hooks().loading, "loading", t.app().context(), false));
    test::Player player{t};
    if (!test::reach_screen(t, player, screen)) {
        std::fprintf(stderr, "the headless player did not reach the %s: %s\n", std::string(screen).c_str(),
                     player.stopped.c_str());
        return false;
    }
    t.tap(platform::Key::F5);
    t.step();
    for (const auto& entry : std::filesystem::directory_iterator(t.storage_dir()))
        std::filesystem::copy(
            entry.path(), user / entry.path().filename(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return true;
}

// The median main-thread processor time of a frame of the screen, in milliseconds.
std::optional<double> screen_frames(const std::string& pack_dir, const std::string& screen, int width,
                                    int height, int frames) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::filesystem::path user =
        std::filesystem::temp_directory_path() / fmt::format("kestrel-startup-probe-{}", getpid());
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(user);
    std::optional<double> out;
    if (screen == "title" || write_save(screen, user)) {
        QuietLog log;
        platform::WindowConfig config = game::shell::window_config();
        config.width = static_cast<std::uint32_t>(width);
        config.height = static_cast<std::uint32_t>(height);
        auto sdl = platform::SdlPlatform::open(config, log);
        if (!sdl) {
            std::fprintf(stderr, "cannot open the platform: %s\n", sdl.error().c_str());
        } else {
            game::shell::CliOptions cli;
            cli.data = pack_dir;
            auto app = game::App::create((*sdl)->platform(), cli, game::program_screen_hooks(),
                                         game::store::DataDirs::create(pack_dir, {pack_dir}),
                                         std::make_unique<game::store::FileStorage>(user),
                                         {.original_mode = game::original::default_original_mode_service()});
            if (!app) {
                std::fprintf(stderr, "cannot start: %s\n", app.error().c_str());
            } else {
                game::App& a = **app;
                a.with_screen(std::make_unique<game::LoadingScreen>(false));
                const auto began = Clock::now();
                const auto there = [&] {
                    return screen == "title" ? a.top() != nullptr && a.top()->name() == "title"
                                             : test::screen_reached(a.top(), screen);
                };
                bool loaded = screen == "title";
                bool running = true;
                while (running && !(there() && a.idle()) && seconds(Clock::now() - began) < kGiveUpSeconds) {
                    if (!loaded && a.top() != nullptr && a.top()->name() == "title" && a.idle()) {
                        a.handle_request({game::ScreenRequest::QuickLoad{}});
                        loaded = true;
                    }
                    running = a.frame();
                }
                if (!there()) {
                    std::fprintf(stderr, "the game did not reach the %s (top: %s)\n", screen.c_str(),
                                 a.top() == nullptr ? "none" : std::string(a.top()->name()).c_str());
                } else {
                    // The pictures arrive and the screen's own entrance ends.
                    for (int i = 0; i < 60 && running; ++i)
                        running = a.frame();
                    std::vector<double> times;
                    for (int i = 0; i < frames && running; ++i) {
                        const double start = thread_seconds();
                        running = a.frame();
                        times.push_back((thread_seconds() - start) * 1000.0);
                    }
                    if (!times.empty()) out = median(times);
                }
            }
        }
    }
    std::filesystem::remove_all(user);
    return out;
}

void print(std::string_view label, const Figures& f) {
    std::printf("%-8s longest loading frame %7.1f ms   time to title %6.3f s   heap at title %6.1f MiB",
                std::string(label).c_str(), f.longest_frame_ms, f.to_title_s, f.heap_mib);
    if (f.frames > 0) std::printf("   (%zu frames)", f.frames);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const auto began = Clock::now();
    std::string pack_dir = KESTREL_PACK_DIR;
    int runs = 1;
    bool child = false;
    bool each_frame = false;
    std::string screen;
    int width = 1440;
    int height = 810;
    int frames = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            pack_dir = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--screen" && i + 1 < argc) {
            screen = argv[++i];
            if (screen != "title" && screen != "drama" && screen != "battle" && screen != "camp") {
                std::fprintf(stderr, "no such screen: %s (title, drama, battle or camp)\n", screen.c_str());
                return 2;
            }
        } else if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 ||
                width > 16384 || height > 16384) {
                std::fprintf(stderr, "--size takes <width>x<height>, as 1440x810\n");
                return 2;
            }
        } else if (arg == "--frames" && i + 1 < argc &&
                   std::isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames") {
            each_frame = true;
        } else if (arg == "--child") {
            child = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--data <pack directory>] [--runs <n>] [--frames]\n"
                         "       %s --screen title|drama|battle|camp [--size <W>x<H>] [--frames <n>]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    if (!screen.empty()) {
        const auto ms = screen_frames(pack_dir, screen, width, height, frames);
        if (!ms) return 1;
        std::printf("frame %s %dx%d: %.2f ms main-thread CPU per frame (median of %d)\n", screen.c_str(),
                    width, height, *ms, frames);
        return 0;
    }
    if (child || runs == 1) {
        const auto f = one_run(pack_dir, began, each_frame);
        if (!f) return 1;
        print(child ? "run" : "startup", *f);
        return 0;
    }
    // Each run in a process of its own, read back through a pipe.
    std::vector<double> frame, title, heap;
    for (int r = 0; r < runs; ++r) {
        const std::string command = fmt::format(
            "'{}' --child --data '{}'", std::filesystem::canonical("/proc/self/exe").string(), pack_dir);
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return 1;
        char line[512];
        Figures f;
        bool read = false;
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::fputs(line, stdout);
            read = read ||
                   std::sscanf(line,
                               "run longest loading frame %lf ms time to title %lf s heap at title %lf MiB",
                               &f.longest_frame_ms, &f.to_title_s, &f.heap_mib) == 3;
        }
        if (pclose(pipe) != 0 || !read) return 1;
        frame.push_back(f.longest_frame_ms);
        title.push_back(f.to_title_s);
        heap.push_back(f.heap_mib);
    }
    print("median", {median(frame), median(title), median(heap), 0});
    return 0;
}
