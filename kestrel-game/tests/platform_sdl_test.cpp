#include "kestrel/platform/sdl.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kestrel/game/gfx/canvas.hpp"

namespace kestrel::platform {
namespace {

// The real SDL platform, headless: SDL's offscreen video driver and its dummy audio driver. The render driver
// is SDL's software one, also behind the window surface: there is no GPU in CI, and the offscreen GL stack
// leaks when it is unloaded.
class SdlPlatformTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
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
    WindowConfig config{"Kestrel test", 480, 270, true, {}};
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

TEST_F(SdlPlatformTest, SoundsPlayOnTheDummyDevice) {
    CaptureLog log;
    auto opened = SdlPlatform::open({"Kestrel test", 64, 64, false, {}}, log);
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

}  // namespace
}  // namespace kestrel::platform
