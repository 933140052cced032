#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/platform/audio.hpp"
#include "kestrel/platform/files.hpp"
#include "kestrel/platform/window.hpp"

// Scriptable stand-ins for the window, the file loader and the audio output.
namespace kestrel::test {

using platform::Key;
using platform::MouseButton;
using platform::Point;
using platform::Size;

// A window whose input is scripted: the calls below queue events for the next begin_frame, which applies them
// in order the way the SDL window applies its events. Every frame lasts the same fixed time.
class FakeWindow final : public platform::Window {
  public:
    explicit FakeWindow(Size size, float frame_time = 1.0f / 60.0f) : size_(size), frame_time_(frame_time) {}

    void press(Key key);
    void release(Key key);
    void press(MouseButton button);
    void release(MouseButton button);
    void move_to(Point window_point);
    void scroll(float amount);
    // A finger on the touch screen, at a window point.
    void touch_down(std::int64_t id, Point window_point);
    void touch_move(std::int64_t id, Point window_point);
    void touch_up(std::int64_t id, Point window_point);
    // The system asks the game to end (a signal); the user closes the window.
    void request_close();
    void close_window();
    // Characters typed in the next frame, as the system's text input delivers them.
    void type(std::u32string_view text);
    // What the clipboard answers from now on.
    void set_clipboard(std::expected<std::optional<std::string>, std::string> content) {
        clipboard_ = std::move(content);
    }

    void resize(Size size) { size_ = size; }
    void set_frame_time(float seconds) { frame_time_ = seconds; }
    [[nodiscard]] std::uint64_t frames() const { return frames_; }

    void begin_frame() override;
    const platform::WindowInput& input() const override { return input_; }
    Size size() const override { return size_; }
    bool fullscreen() const override { return fullscreen_; }
    void set_fullscreen(bool on) override { fullscreen_ = on; }
    float frame_time() const override { return frame_time_; }
    double clock() const override { return clock_; }
    std::expected<std::optional<std::string>, std::string> clipboard_text() const override {
        return clipboard_;
    }

  private:
    Size size_;
    float frame_time_;
    double clock_ = 0;
    bool fullscreen_ = false;
    std::uint64_t frames_ = 0;
    platform::WindowInput input_;
    std::vector<std::function<void(platform::WindowInput&)>> queued_;
    std::expected<std::optional<std::string>, std::string> clipboard_;
};

// A text's bytes, as a file holds them.
inline std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Files held in memory. A read finishes at its n-th poll (the first by default); a path that was never added
// fails like a missing file. On Windows, as there, a backslash and a slash separate folders alike.
class FakeFiles final : public platform::FileLoader {
  public:
    void add(const std::string& path, std::vector<std::uint8_t> bytes, unsigned polls = 1);
    void add_error(const std::string& path, const std::string& reason, unsigned polls = 1);

    std::unique_ptr<platform::FileRead> read(const std::string& path) override;
    // Every path asked for, in order.
    [[nodiscard]] const std::vector<std::string>& requested() const { return requested_; }

  private:
    struct Entry {
        platform::ReadResult result;
        unsigned polls = 1;
    };
    std::map<std::string, Entry> files_;
    std::vector<std::string> requested_;
};

// What the fake audio output was asked to do; sounds are named by their creation number, from 1. A music
// event names its main sound in `sound` and its intro (0: none) in `intro`.
struct AudioEvent {
    enum class Kind { Play, Volume, Stop, Music, MusicVolume, MusicStop };
    Kind kind = Kind::Play;
    int sound = 0;
    float volume = 0;
    bool looped = false;
    int intro = 0;

    bool operator==(const AudioEvent&) const = default;
};

class FakeAudio final : public platform::AudioOut {
  public:
    // Refuse every later sound with this reason (nullopt: accept again).
    void refuse_sounds(std::optional<std::string> reason) { refusal_ = std::move(reason); }
    // As an output whose device could not be opened: sounds are refused too.
    void unplug() {
        device_ = false;
        refusal_ = "no audio device";
    }
    [[nodiscard]] bool has_device() const override { return device_; }
    // While held, sounds started with `start_sound` stay unfinished; once let go, each finishes at its next
    // poll.
    void hold_sounds(bool held) { *held_ = held; }
    [[nodiscard]] const std::vector<AudioEvent>& events() const { return events_; }
    void clear_events() { events_.clear(); }
    // The creation number of a sound made here.
    [[nodiscard]] static int id_of(const platform::Sound& sound);
    // The bytes a sound was made from.
    [[nodiscard]] static const std::vector<std::uint8_t>& bytes_of(const platform::Sound& sound);
    // The sounds the music stream holds now (null when it holds none).
    [[nodiscard]] const std::shared_ptr<const platform::Sound>& music_intro() const { return music_intro_; }
    [[nodiscard]] const std::shared_ptr<const platform::Sound>& music_main() const { return music_main_; }

    platform::SoundResult create_sound(std::span<const std::uint8_t> wav) override;
    std::unique_ptr<platform::SoundCreation> start_sound(std::vector<std::uint8_t> wav) override;
    void play(const platform::Sound& sound, float volume, bool looped) override;
    void set_volume(const platform::Sound& sound, float volume) override;
    void stop(const platform::Sound& sound) override;
    void play_music(std::shared_ptr<const platform::Sound> intro, std::shared_ptr<const platform::Sound> main,
                    bool looped, float volume) override;
    void set_music_volume(float volume) override;
    void stop_music() override;

  private:
    bool device_ = true;
    std::optional<std::string> refusal_;
    std::shared_ptr<bool> held_ = std::make_shared<bool>(false);
    std::vector<AudioEvent> events_;
    std::shared_ptr<const platform::Sound> music_intro_;
    std::shared_ptr<const platform::Sound> music_main_;
    int made_ = 0;
};

}  // namespace kestrel::test
