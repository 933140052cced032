// The start of the game as a player meets it, measured without a display: SDL's dummy video driver (so the
// software renderer) and its dummy audio driver, which mixes like a sound card at the rate asked for. The
// game runs frame after frame, as fast as it can, from the loading screen until the title is on top and
// idle. Printed: the longest frame begun with the loading screen on top (the one that hands over to the
// title included), the time from the start of the process to the title, and the heap in use at the title. A
// fresh directory stands in for the user's data, so no settings or saves of the machine's user are read.
//
//   kestrel-startup-probe [--data <pack directory>] [--runs <n>] [--frames]
//
// With several runs each is a new process, so that every run starts cold; the medians are printed last.
// `--frames` prints every frame's time on the way (of a single run).

#include <malloc.h>
#include <unistd.h>

#include <sys/wait.h>
#include <algorithm>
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
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/loading.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/shell/window.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/sdl.hpp"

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
    hooks.loading = [](game::App&, bool gallery) -> game::ScreenPtr {
        return std::make_unique<game::LoadingScreen>(gallery);
    };
    hooks.error = [](game::App&, std::string title, std::vector<std::string> lines) -> game::ScreenPtr {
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
    auto sdl = platform::SdlPlatform::open(game::window_config(), log);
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
        game::CliOptions cli;
        cli.data = pack_dir;
        auto app = game::App::create((*sdl)->platform(), cli, probe_hooks(),
                                     game::DataDirs::create(pack_dir, {pack_dir}),
                                     std::make_unique<game::FileStorage>(user),
                                     {.original_mode = game::default_original_mode_service()});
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
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            pack_dir = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--frames") {
            each_frame = true;
        } else if (arg == "--child") {
            child = true;
        } else {
            std::fprintf(stderr, "usage: %s [--data <pack directory>] [--runs <n>] [--frames]\n", argv[0]);
            return 2;
        }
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
