#include "kestrel/platform/sdl.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kestrel/game/gfx/canvas.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// The real SDL platform, headless: SDL's offscreen video driver and its dummy audio driver. The render driver
// is SDL's software one, also behind the window surface: there is no GPU in CI, and the offscreen GL stack
// leaks when it is unloaded.
class SdlPlatformTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        set_env("SDL_VIDEODRIVER", "offscreen");
        set_env("SDL_AUDIODRIVER", "dummy");
        set_env("SDL_RENDER_DRIVER", "software");
        set_env("SDL_FRAMEBUFFER_ACCELERATION", "0");
    }
};

std::vector<std::uint8_t> tiny_wav() {
    // 8-bit mono PCM, 8000 Hz, 80 samples of a square wave.
    std::vector<std::uint8_t> data(80);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 10) % 2 == 0 ? 200 : 56;
    const auto u32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    const auto u16 = [](std::vector<std::uint8_t>& out, std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F'};
    u32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(wav, 16);
    u16(wav, 1);     // PCM
    u16(wav, 1);     // mono
    u32(wav, 8000);  // rate
    u32(wav, 8000);  // bytes per second
    u16(wav, 1);     // block
    u16(wav, 8);     // bits
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    u32(wav, static_cast<std::uint32_t>(data.size()));
    wav.insert(wav.end(), data.begin(), data.end());
    return wav;
}

// 16-bit stereo PCM at the device's rate, the packs' own 22,050 Hz, so that the mixer copies the samples
// as they are; frame i holds first + i on the left and its negation on the right.
std::vector<std::uint8_t> counting_wav(std::int16_t first, std::uint32_t frames) {
    std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F'};
    const auto u32 = [&](std::uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            wav.push_back(static_cast<std::uint8_t>(v >> s));
    };
    const auto s16 = [&](int v) {
        wav.push_back(static_cast<std::uint8_t>(v & 0xFF));
        wav.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    u32(36 + frames * 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    s16(1);
    s16(2);
    u32(22050);
    u32(22050 * 4);
    s16(4);
    s16(16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    u32(frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        s16(first + static_cast<int>(i));
        s16(-(first + static_cast<int>(i)));
    }
    return wav;
}

std::optional<ReadResult> wait_for(FileRead& read) {
    // The read runs on the loader's thread; give it a generous while.
    for (int i = 0; i < 5000; ++i) {
        if (auto result = read.poll()) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST_F(SdlPlatformTest, WindowRendererAndAFramePresented) {
    CaptureLog log;
    WindowConfig config{"Kestrel test", 480, 270, true, false, {}, 0, 0};
    Image icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    config.icons.push_back(icon);
    auto opened = SdlPlatform::open(config, log);
    ASSERT_TRUE(opened) << opened.error();
    Platform p = (*opened)->platform();

    EXPECT_EQ(p.window.size(), (Size{480, 270}));
    EXPECT_FALSE(p.window.fullscreen());
    p.window.begin_frame();
    p.window.begin_frame();
    EXPECT_GE(p.window.frame_time(), 0.0f);
    EXPECT_GT(p.window.clock(), 0.0);
    EXPECT_FALSE(p.window.input().keys.any_went_down());

    auto canvas = game::gfx::Canvas::create(p.renderer, log, p.window.size(), 240, 135);
    ASSERT_TRUE(canvas) << canvas.error();
    EXPECT_EQ(canvas->factor(), 2u);
    canvas->bind();
    p.renderer.clear(kBlack);
    p.renderer.fill_rect({0, 0, 10, 10}, {0, 1, 0, 1});
    canvas->present({0, 0, 1, 1});
    auto frame = p.renderer.read_pixels(nullptr);
    ASSERT_TRUE(frame) << frame.error();
    ASSERT_EQ(frame->width, 480u);
    ASSERT_EQ(frame->height, 270u);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t{y} * frame->width + x) * 4;
        return std::vector<std::uint8_t>(frame->rgba.begin() + static_cast<std::ptrdiff_t>(i),
                                         frame->rgba.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    EXPECT_EQ(at(0, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(at(19, 19), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(at(20, 20), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    p.renderer.present();

    auto plain = p.renderer.create_texture(2, 2, std::vector<std::uint8_t>(16, 255));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(p.renderer.create_texture(2, 2, std::vector<std::uint8_t>(15, 255)));
    EXPECT_FALSE(p.renderer.create_texture(0, 0, {}));
}

// What is allocated while one is alive is never reported as leaked: the GL stack that an accelerated renderer
// loads leaves its own allocations behind when SDL unloads it.
struct DriverLeaksIgnored {
    DriverLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~DriverLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    DriverLeaksIgnored(const DriverLeaksIgnored&) = delete;
    DriverLeaksIgnored& operator=(const DriverLeaksIgnored&) = delete;
};

// A smooth texture magnified by a whole number is drawn with hard pixels: the renderer queues its draws,
// so the nearest filter it switches to must still be in force when the queue is run.
TEST_F(SdlPlatformTest, ASmoothTextureMagnifiedByAWholeNumberKeepsHardPixels) {
    // Where the system has one, the accelerated renderer, which runs its queue later than the software one.
    const DriverLeaksIgnored driver_leaks;
    unset_env("SDL_RENDER_DRIVER");
    CaptureLog log;
    WindowConfig config{"Kestrel test", 64, 32, true, false, {}, 0, 0};
    auto opened = SdlPlatform::open(config, log);
    ASSERT_TRUE(opened) << opened.error();
    Platform p = (*opened)->platform();
    // White, then black.
    const std::vector<std::uint8_t> pixels{255, 255, 255, 255, 0, 0, 0, 255};
    auto texture = p.renderer.create_texture(2, 1, pixels);
    ASSERT_TRUE(texture) << texture.error();
    (*texture)->set_filter(Filter::Linear);
    p.renderer.set_target(nullptr);
    p.renderer.clear(kBlack);
    p.renderer.draw_texture(**texture, {0, 0, 16, 8}, std::nullopt, Flip::None, kWhite);
    auto frame = p.renderer.read_pixels(nullptr);
    ASSERT_TRUE(frame) << frame.error();
    const auto red = [&](std::uint32_t x) { return frame->rgba[(std::size_t{4} * frame->width + x) * 4]; };
    EXPECT_EQ(red(0), 255);
    EXPECT_EQ(red(7), 255) << "the white pixel's last column, unblended";
    EXPECT_EQ(red(8), 0);
    EXPECT_EQ(red(15), 0);
    set_env("SDL_RENDER_DRIVER", "software");
}

// An opaque texture drawn at full alpha skips blending; drawn fading, or with a see-through pixel, it
// still blends over what is under it.
TEST_F(SdlPlatformTest, OpaqueTexturesReplaceAndFadingOnesBlend) {
    CaptureLog log;
    WindowConfig config{"Kestrel test", 32, 16, true, false, {}, 0, 0};
    auto opened = SdlPlatform::open(config, log);
    ASSERT_TRUE(opened) << opened.error();
    Platform p = (*opened)->platform();
    // A blue pixel, then a green one whose alpha the case sets.
    const auto texture_of = [&](std::uint8_t green_alpha) {
        return p.renderer.create_texture(2, 1,
                                         std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, green_alpha});
    };
    struct Case {
        const char* what;
        std::uint8_t green_alpha;
        float tint_alpha;
        float width;  // 2: as it is; 8: magnified
        std::vector<std::uint8_t> blue_pixel;
        std::vector<std::uint8_t> green_pixel;
    };
    const std::vector<Case> cases{
        {"opaque", 255, 1, 2, {0, 0, 255, 255}, {0, 255, 0, 255}},
        {"opaque, magnified", 255, 1, 8, {0, 0, 255, 255}, {0, 255, 0, 255}},
        {"opaque, fading", 255, 0.5f, 8, {128, 0, 127, 255}, {128, 127, 0, 255}},
        {"one pixel see-through", 0, 1, 8, {0, 0, 255, 255}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto texture = texture_of(c.green_alpha);
        ASSERT_TRUE(texture) << texture.error();
        p.renderer.set_target(nullptr);
        p.renderer.clear({1, 0, 0, 1});
        p.renderer.draw_texture(**texture, {0, 0, c.width, 1}, std::nullopt, Flip::None,
                                {1, 1, 1, c.tint_alpha});
        auto frame = p.renderer.read_pixels(nullptr);
        ASSERT_TRUE(frame) << frame.error();
        const auto at = [&](std::uint32_t x) {
            const auto i = static_cast<std::ptrdiff_t>(std::size_t{x} * 4);
            return std::vector<std::uint8_t>(frame->rgba.begin() + i, frame->rgba.begin() + i + 4);
        };
        const auto near = [](const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
            for (std::size_t k = 0; k < 4; ++k)
                if (std::abs(int{got[k]} - int{want[k]}) > 1) return false;
            return true;
        };
        const auto last = static_cast<std::uint32_t>(c.width) - 1;
        EXPECT_PRED2(near, at(0), c.blue_pixel);
        EXPECT_PRED2(near, at(last), c.green_pixel);
    }
}

TEST_F(SdlPlatformTest, SoundsPlayOnTheDummyDevice) {
    CaptureLog log;
    auto opened = SdlPlatform::open({"Kestrel test", 64, 64, false, false, {}, 0, 0}, log);
    ASSERT_TRUE(opened) << opened.error();
    Platform p = (*opened)->platform();
    for (const LogRecord& r : log.records())
        EXPECT_EQ(r.text.find("audio"), std::string::npos) << r.text;

    auto sound = p.audio.create_sound(tiny_wav());
    ASSERT_TRUE(sound) << sound.error();
    p.audio.play(**sound, 0.5f, true);
    p.audio.set_volume(**sound, 0.25f);
    p.audio.stop(**sound);
    p.audio.play(**sound, 2.0f, false);

    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'};
    const auto refused = p.audio.create_sound(junk);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

TEST_F(SdlPlatformTest, MusicStreamsOnTheDummyDevice) {
    CaptureLog log;
    auto opened = SdlPlatform::open({"Kestrel test", 64, 64, false, false, {}, 0, 0}, log);
    ASSERT_TRUE(opened) << opened.error();
    Platform p = (*opened)->platform();

    auto intro = p.audio.create_sound(tiny_wav());
    auto loop = p.audio.create_sound(tiny_wav());
    ASSERT_TRUE(intro && loop);
    std::shared_ptr<const Sound> first = std::move(*intro);
    std::shared_ptr<const Sound> second = std::move(*loop);
    p.audio.play_music(first, second, true, 0.5f);
    // The stream holds its sounds: the mixer thread reads them after the caller has let go.
    first.reset();
    second.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    p.audio.set_music_volume(1.0f);

    // The device's output converts the samples on a thread of its own: polls answer nothing until then.
    auto made = p.audio.start_sound(tiny_wav());
    ASSERT_TRUE(made);
    auto once = made->poll();
    for (int i = 0; i < 5000 && !once; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        once = made->poll();
    }
    ASSERT_TRUE(once && *once);
    EXPECT_FALSE(made->poll()) << "the result comes once";
    std::shared_ptr<const Sound> alone = std::move(**once);
    p.audio.play_music(nullptr, alone, false, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    p.audio.stop_music();
    p.audio.stop_music();
    p.audio.play_music(nullptr, alone, true, 0.2f);  // still held when the platform closes
}

// SDL's disk audio driver writes what the mixer makes to a file: the music stream's intro is followed by
// its loop, over and over, with no sample lost or doubled where one meets the other.
TEST_F(SdlPlatformTest, MusicLoopFollowsTheIntroSampleForSample) {
#ifdef _WIN32
    GTEST_SKIP()
        << "the Windows build's SDL has no disk audio driver (scripts/windows-deps.sh leaves it out: a "
           "player's game never writes its sound to a file), and what Wine's sound devices play cannot "
           "be read back";
#endif
    const auto dir = std::filesystem::path(KESTREL_TEST_OUTPUT) / "disk-audio";
    std::filesystem::create_directories(dir);
    const auto file = dir / "music.raw";
    std::filesystem::remove(file);
    set_env("SDL_AUDIODRIVER", "disk");
    set_env("SDL_DISKAUDIOFILE", file.string().c_str());
    set_env("SDL_DISKAUDIODELAY", "5");
    constexpr std::uint32_t kIntro = 300;
    constexpr std::uint32_t kLoop = 211;
    // Only what was written before the wait ended is known to be played music: closing the device can
    // write a last buffer after the music has stopped.
    constexpr std::size_t kPlayedBytes = 64 * 1024;
    {
        CaptureLog log;
        auto opened = SdlPlatform::open({"Kestrel test", 64, 64, false, false, {}, 0, 0}, log);
        ASSERT_TRUE(opened) << opened.error();
        Platform p = (*opened)->platform();
        auto intro = p.audio.create_sound(counting_wav(1000, kIntro));
        auto loop = p.audio.create_sound(counting_wav(5000, kLoop));
        ASSERT_TRUE(intro && loop);
        p.audio.play_music(std::move(*intro), std::move(*loop), true, 1.0f);
        // Each mixer buffer of 512 frames holds the intro and the start of a loop; wait for a few.
        std::error_code ignored;
        for (int i = 0; i < 500 && std::filesystem::file_size(file, ignored) < kPlayedBytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    set_env("SDL_AUDIODRIVER", "dummy");

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                               static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
    std::size_t at = 0;
    while (at < samples.size() && samples[at] == 0)
        ++at;
    const std::size_t played = std::min(samples.size(), kPlayedBytes / 2);
    const std::size_t frames = at < played ? (played - at) / 2 : 0;
    ASSERT_GT(frames, kIntro + 3 * kLoop) << "the mixer wrote too little";
    for (std::size_t f = 0; f + 1 < frames; ++f) {
        const int expected =
            f < kIntro ? 1000 + static_cast<int>(f) : 5000 + static_cast<int>((f - kIntro) % kLoop);
        ASSERT_EQ(samples[at + 2 * f], expected) << "frame " << f;
        ASSERT_EQ(samples[at + 2 * f + 1], -expected) << "frame " << f;
    }
}

TEST_F(SdlPlatformTest, DiskReadsArePolled) {
    const auto dir = std::filesystem::path(KESTREL_TEST_OUTPUT) / "disk-loader";
    std::filesystem::create_directories(dir);
    const auto file = dir / "bytes.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out << "kestrel";
    }
    auto loader = make_disk_loader();
    auto present = loader->read(file.string());
    auto missing = loader->read((dir / "missing.bin").string());
    auto folder = loader->read(dir.string());

    const auto got = wait_for(*present);
    ASSERT_TRUE(got);
    ASSERT_TRUE(*got) << got->error();
    EXPECT_EQ(std::string(got->value().begin(), got->value().end()), "kestrel");
    EXPECT_FALSE(present->poll());  // the result is handed out once

    const auto absent = wait_for(*missing);
    ASSERT_TRUE(absent);
    ASSERT_FALSE(*absent);
    EXPECT_EQ(absent->error(), (dir / "missing.bin").string() + ": No such file or directory");

    const auto directory = wait_for(*folder);
    ASSERT_TRUE(directory);
    ASSERT_FALSE(*directory);
    EXPECT_EQ(directory->error(), dir.string() + ": Is a directory");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
