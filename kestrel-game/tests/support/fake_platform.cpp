/*
 * Simulates the window, files and sound output in memory, with timing the test controls. Window
 * input is queued as small functions and applied at the next begin_frame, so a queued event does
 * not reach the input before then. File reads answer after a chosen number of polls, and sounds
 * started in the background wait until a shared flag clears. Audio calls are appended to an event
 * list that names each sound by its number.
 */
#include "support/fake_platform.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/core.h>

namespace kestrel::test {

void FakeWindow::press(Key key) {
    queued_.push_back([key](platform::WindowInput& in) { in.keys.down(key); });
}
void FakeWindow::release(Key key) {
    queued_.push_back([key](platform::WindowInput& in) { in.keys.up(key); });
}
void FakeWindow::press(MouseButton button) {
    queued_.push_back([button](platform::WindowInput& in) { in.buttons.down(button); });
}
void FakeWindow::release(MouseButton button) {
    queued_.push_back([button](platform::WindowInput& in) { in.buttons.up(button); });
}
void FakeWindow::move_to(Point window_point) {
    // Sets rather than adds: of several moves queued before one frame only the last position
    // remains, while scroll amounts add up, 1 and 2 adding 3 to the wheel.
    queued_.push_back([window_point](platform::WindowInput& in) { in.pointer = window_point; });
}
void FakeWindow::scroll(float amount) {
    queued_.push_back([amount](platform::WindowInput& in) { in.wheel += amount; });
}
void FakeWindow::touch_down(std::int64_t id, Point window_point) {
    queued_.push_back([id, window_point](platform::WindowInput& in) { in.touch_down(id, window_point); });
}
void FakeWindow::touch_move(std::int64_t id, Point window_point) {
    queued_.push_back([id, window_point](platform::WindowInput& in) { in.touch_move(id, window_point); });
}
void FakeWindow::touch_up(std::int64_t id, Point window_point) {
    queued_.push_back([id, window_point](platform::WindowInput& in) { in.touch_up(id, window_point); });
}
void FakeWindow::request_close() {
    queued_.push_back([](platform::WindowInput& in) { in.close_requested = true; });
}
void FakeWindow::close_window() {
    queued_.push_back([](platform::WindowInput& in) {
        in.close_requested = true;
        in.window_closed = true;
    });
}

void FakeWindow::type(std::u32string_view text) {
    queued_.push_back([chars = std::u32string(text)](platform::WindowInput& input) { input.typed += chars; });
}

// next_frame has to run before the queued events, which belong to the new frame. They apply in the
// order queued, so a press and a release queued together both fall in the same frame.
void FakeWindow::begin_frame() {
    input_.next_frame();
    for (const auto& event : queued_)
        event(input_);
    // Without this the same events would be applied again in the next frame.
    queued_.clear();
    clock_ += frame_time_;
    ++frames_;
}

namespace {

class FakeRead final : public platform::FileRead {
  public:
    FakeRead(platform::ReadResult result, unsigned polls) : result_(std::move(result)), left_(polls) {}

    std::optional<platform::ReadResult> poll() override {
        if (done_) return std::nullopt;
        // With polls 3 the first two calls count 3 down to 1 and answer nothing, and the third
        // gives the result; 0 and 1 both answer at the first call.
        if (left_ > 1) {
            --left_;
            return std::nullopt;
        }
        // The result is moved out, so it can be given only once; later polls answer nothing.
        done_ = true;
        return std::move(result_);
    }

  private:
    platform::ReadResult result_;
    unsigned left_;
    bool done_ = false;
};

class FakeSound final : public platform::Sound {
  public:
    FakeSound(const void* owner, int id, std::vector<std::uint8_t> bytes)
        : Sound(owner), id(id), bytes(std::move(bytes)) {}
    int id;
    std::vector<std::uint8_t> bytes;
};

// Made at its first poll after the audio output lets go of its sounds.
class HeldCreation final : public platform::SoundCreation {
  public:
    HeldCreation(std::shared_ptr<bool> held, std::function<platform::SoundResult()> make)
        : held_(std::move(held)), make_(std::move(make)) {}

    std::optional<platform::SoundResult> poll() override {
        if (!make_ || *held_) return std::nullopt;
        platform::SoundResult result = make_();
        // An empty function marks the creation as done, so later polls return nothing and no
        // second sound is made.
        make_ = nullptr;
        return result;
    }

  private:
    std::shared_ptr<bool> held_;
    std::function<platform::SoundResult()> make_;
};

// A file's name as the system tells names apart: Windows takes a backslash and a slash for the same
// separator, so the game may reach one file through names spelled either way.
std::string file_key(std::string path) {
#ifdef _WIN32
    std::ranges::replace(path, '\\', '/');
#endif
    return path;
}

const FakeSound& fake(const platform::Sound& sound) {
    const auto* own = dynamic_cast<const FakeSound*>(&sound);
    if (own == nullptr) throw std::logic_error("not a sound of the fake audio output");
    return *own;
}

}  // namespace

void FakeFiles::add(const std::string& path, std::vector<std::uint8_t> bytes, unsigned polls) {
    files_[file_key(path)] = {std::move(bytes), polls};
}

void FakeFiles::add_error(const std::string& path, const std::string& reason, unsigned polls) {
    files_[file_key(path)] = {std::unexpected(fmt::format("{}: {}", path, reason)), polls};
}

std::unique_ptr<platform::FileRead> FakeFiles::read(const std::string& path) {
    requested_.push_back(path);
    const auto found = files_.find(file_key(path));
    if (found == files_.end())
        return std::make_unique<FakeRead>(std::unexpected(fmt::format("{}: No such file or directory", path)),
                                          1);
    // Copied from the entry, so the same file can be read again, each read with its own count of
    // polls.
    return std::make_unique<FakeRead>(found->second.result, found->second.polls);
}

int FakeAudio::id_of(const platform::Sound& sound) {
    return fake(sound).id;
}

const std::vector<std::uint8_t>& FakeAudio::bytes_of(const platform::Sound& sound) {
    return fake(sound).bytes;
}

platform::SoundResult FakeAudio::create_sound(std::span<const std::uint8_t> wav) {
    // A refusal returns before made_ grows, so refused sounds leave no gap in the numbers.
    if (refusal_) return std::unexpected(*refusal_);
    return std::make_unique<FakeSound>(this, ++made_, std::vector<std::uint8_t>(wav.begin(), wav.end()));
}

std::unique_ptr<platform::SoundCreation> FakeAudio::start_sound(std::vector<std::uint8_t> wav) {
    // create_sound runs at the poll, not here, so the refusal and the number are those of that
    // moment. The function holds this, so the FakeAudio must outlive a creation that is still to
    // be polled.
    return std::make_unique<HeldCreation>(held_, [this, wav = std::move(wav)] { return create_sound(wav); });
}

void FakeAudio::play(const platform::Sound& sound, float volume, bool looped) {
    events_.push_back({AudioEvent::Kind::Play, id_of(sound), volume, looped});
}

void FakeAudio::set_volume(const platform::Sound& sound, float volume) {
    events_.push_back({AudioEvent::Kind::Volume, id_of(sound), volume, false});
}

void FakeAudio::stop(const platform::Sound& sound) {
    events_.push_back({AudioEvent::Kind::Stop, id_of(sound), 0, false});
}

void FakeAudio::play_music(std::shared_ptr<const platform::Sound> intro,
                           std::shared_ptr<const platform::Sound> main, bool looped, float volume) {
    // Recorded before the pointers are moved from below; a missing intro or main part is noted as
    // 0.
    events_.push_back(
        {AudioEvent::Kind::Music, main ? id_of(*main) : 0, volume, looped, intro ? id_of(*intro) : 0});
    // Shared ownership keeps both sounds alive until other music replaces them or stop_music drops
    // them.
    music_intro_ = std::move(intro);
    music_main_ = std::move(main);
}

void FakeAudio::set_music_volume(float volume) {
    events_.push_back({AudioEvent::Kind::MusicVolume, 0, volume, false});
}

void FakeAudio::stop_music() {
    events_.push_back({AudioEvent::Kind::MusicStop, 0, 0, false});
    music_intro_.reset();
    music_main_.reset();
}

}  // namespace kestrel::test
