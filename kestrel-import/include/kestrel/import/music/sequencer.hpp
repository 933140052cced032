#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The interpreter of the original's songs: up to seven tracks of byte events, each driving one FM channel,
// turned into a stream of chip register writes one sequencer clock (1,193,182 / 4,096 Hz) at a time.

namespace kestrel::import::music {

// Splits a music file into its songs' bytes (slices of `file`), or gives the first error.
[[nodiscard]] std::expected<std::vector<std::span<const std::uint8_t>>, std::string> parse_song_directory(
    std::span<const std::uint8_t> file);

struct TrackState {
    std::optional<std::size_t> pos;
    bool ended = false;
    std::uint32_t end_tick = 0;
    std::optional<std::size_t> instrument;
    std::size_t loop_point = 0;
    std::uint32_t loop_tick = 1;
    std::optional<std::size_t> repeat_start;
    std::size_t repeat_exit = 0;
    std::uint8_t repeat_count = 0;
    std::uint16_t base_freq = 0;  // bits 0-9 frequency number, bits 10-12 block
    std::uint8_t mod_tl = 0;
    std::uint8_t car_tl = 0;
    std::uint8_t mod_trem = 0;  // 0..127
    std::uint8_t car_trem = 0;
    std::uint16_t fx_step = 0;
    std::uint16_t fx_range = 0;
    std::uint16_t fx_count = 0;
    std::int16_t fx_dir = 1;
    std::int16_t fx_value = 0;
    std::uint8_t reg40_mod = 63;
    std::uint8_t reg40_car = 63;
    // bit 1 slide requested, bit 2 instrument has an LFO, bit 3 LFO requested, bit 5 tie, bit 6 sounding
    // (kept through the release), bit 7 key on
    std::uint8_t flags = 0;
    std::uint8_t volume = 0;
    std::uint8_t last_note = 0xFF;
    std::uint8_t duration = 48;
    std::uint8_t gate = 45;
    std::uint8_t wait = 1;
    std::uint8_t gate_left = 0;
    std::int8_t transpose = 0;
    // bits 0-1 LFO state (0 idle, 1 delay, 2 running, 3 restart), bit 2 slide downwards, bit 6 slide active,
    // bit 7 LFO on
    std::uint8_t fx = 0;
    std::uint8_t reg_a0 = 0;
    std::uint8_t reg_b0 = 0;
    std::uint8_t release_left = 0;
};

struct RegisterWrite {
    std::uint8_t reg;
    std::uint8_t value;
    bool operator==(const RegisterWrite&) const = default;
};

class SongSequencer {
  public:
    static constexpr int kTracks = 7;
    // Sequencer clocks per second: 1,193,182 / 4,096.
    static constexpr double kClockRate = 1193182.0 / 4096.0;

    // Reads the track table of one song; the queue then holds the chip's start-up writes.
    [[nodiscard]] static std::expected<SongSequencer, std::string> create(std::span<const std::uint8_t> song);

    // One sequencer clock: maybe a tick of every track, maybe an effects frame.
    void clock();

    // The register writes queued since the last `clear_writes`, in order.
    std::span<const RegisterWrite> writes() const { return queue_; }
    void clear_writes() { queue_.clear(); }
    // The error that the last clocks left (a stopped track), cleared by the call.
    [[nodiscard]] std::optional<std::string> take_error() { return std::exchange(error_, std::nullopt); }

    std::uint32_t ticks() const { return ticks_; }
    std::uint16_t tempo() const { return tempo_; }
    std::uint16_t frames() const { return frames_; }
    std::span<const TrackState, kTracks> tracks() const { return tracks_; }

    static constexpr std::uint8_t kOperatorOffset[kTracks] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10};

  private:
    explicit SongSequencer(std::span<const std::uint8_t> song);

    std::uint8_t byte(std::size_t at) const { return at < song_.size() ? song_[at] : 0xFF; }
    std::uint8_t instrument_byte(const TrackState& track, std::size_t index) const;
    void queue(int reg, int value);

    void reset_channel(int t);
    void set_frequency(int t, std::uint16_t word);
    void key_off(int t);
    void update_levels(int t);
    void apply_tremolo_levels(int t);
    void note(int t, int number);
    std::uint16_t bend(int t, std::int32_t amount, std::uint32_t range);
    void tick_track(int t);
    void read_events(int t);
    bool event(int t, std::size_t p);  // true when a note or rest ended the reading
    void instrument(int t, std::size_t p);
    void slide(int t, std::uint8_t opcode, std::size_t p);
    void effects_frame();
    void lfo(int t);

    std::array<TrackState, kTracks> tracks_{};
    std::vector<RegisterWrite> queue_;
    std::optional<std::string> error_;
    std::vector<std::uint8_t> song_;
    std::uint32_t ticks_ = 0;
    std::uint16_t tempo_step_ = 21597;
    std::uint16_t tempo_acc_ = 0;
    std::uint16_t frames_ = 0;
    std::int32_t random_ = 893;
    std::uint16_t tempo_ = 120;
    std::uint8_t effects_acc_ = 0;
    std::uint8_t reg_bd_ = 0;
};

}  // namespace kestrel::import::music
