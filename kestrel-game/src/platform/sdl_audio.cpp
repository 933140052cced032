#include "sdl_audio.hpp"

#include <chrono>
#include <climits>
#include <future>
#include <span>
#include <stdexcept>

namespace kestrel::platform::sdl {
namespace {

constexpr int kVoices = 32;

// The packs' sounds and songs are 22,050 Hz: a device at that rate mixes them as they are, where one at
// the mixer's default 44,100 Hz would keep every sound at twice its size. Sounds at another rate are
// converted as they are made. Stereo stays, since a pack may bring stereo sounds.
constexpr int kDeviceRate = 22050;
// About 23 ms of samples per mix at that rate.
constexpr int kMixSamples = 512;

int mixer_volume(float volume) {
    if (!(volume > 0)) return 0;  // also NaN
    if (volume >= 1) return MIX_MAX_VOLUME;
    return static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f);
}

// Runs on the audio thread with the stream already silenced; it calls no SDL_mixer function.
void SDLCALL mix_music(void* data, Uint8* stream, int len) {
    auto& music = *static_cast<MusicMix*>(data);
    const std::lock_guard lock(music.mutex);
    const auto total = static_cast<std::size_t>(len > 0 ? len : 0);
    std::size_t done = 0;
    while (done < total) {
        const std::span<const std::uint8_t> piece = music.reader.next(total - done);
        if (piece.empty()) break;
        SDL_MixAudioFormat(stream + done, piece.data(), music.format, static_cast<Uint32>(piece.size()),
                           music.volume);
        done += piece.size();
    }
}

}  // namespace

SdlAudio::SdlAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        unavailable_ = SDL_GetError();
        return;
    }
    if (Mix_OpenAudio(kDeviceRate, MIX_DEFAULT_FORMAT, 2, kMixSamples) != 0) {
        unavailable_ = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    channels_ = Mix_AllocateChannels(kVoices);
    music_ = std::make_unique<MusicMix>();
    int frequency = 0;
    int device_channels = 0;
    Uint16 format = AUDIO_S16SYS;
    if (Mix_QuerySpec(&frequency, &format, &device_channels) != 0) {
        device_ = {frequency, format, device_channels};
        music_->format = format;
        music_->frame_bytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8) *
                              static_cast<std::size_t>(device_channels);
    }
    Mix_HookMusic(mix_music, music_.get());
}

SdlAudio::~SdlAudio() {
    if (unavailable_) return;
    Mix_HookMusic(nullptr, nullptr);
    music_intro_.reset();
    music_main_.reset();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::expected<DevicePcm, std::string> convert_wav(std::span<const std::uint8_t> wav,
                                                  const DeviceSpec& device) {
    if (wav.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(std::string("sound too large"));
    SDL_RWops* stream = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    if (stream == nullptr) return std::unexpected(std::string(SDL_GetError()));
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // Closed here rather than by the loader, which leaves the stream open on some of its refusals.
    const SDL_AudioSpec* loaded = SDL_LoadWAV_RW(stream, 0, &spec, &samples, &length);
    SDL_RWclose(stream);
    if (loaded == nullptr) return std::unexpected(std::string(SDL_GetError()));
    DevicePcm pcm{std::unique_ptr<Uint8, DevicePcm::Free>(samples), length};
    if (spec.format == device.format && spec.channels == device.channels && spec.freq == device.frequency)
        return pcm;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, device.format,
                          static_cast<Uint8>(device.channels), device.frequency) < 0)
        return std::unexpected(std::string(SDL_GetError()));
    // Whole frames only, as the mixer's loader takes them.
    const Uint32 frame = static_cast<Uint32>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    cvt.len = static_cast<int>(length - (frame == 0 ? 0 : length % frame));
    std::unique_ptr<Uint8, DevicePcm::Free> work(static_cast<Uint8*>(
        SDL_calloc(1, static_cast<std::size_t>(cvt.len) * static_cast<std::size_t>(cvt.len_mult))));
    if (!work) return std::unexpected(std::string("out of memory"));
    SDL_memcpy(work.get(), pcm.data.get(), static_cast<std::size_t>(cvt.len));
    pcm.data.reset();
    cvt.buf = work.get();
    if (SDL_ConvertAudio(&cvt) < 0) return std::unexpected(std::string(SDL_GetError()));
    const auto size = static_cast<std::size_t>(cvt.len_cvt);
    // The converted samples move into a buffer of their own size, and the converter's is given back.
    std::unique_ptr<Uint8, DevicePcm::Free> fitted(static_cast<Uint8*>(SDL_malloc(size == 0 ? 1 : size)));
    if (!fitted) return std::unexpected(std::string("out of memory"));
    SDL_memcpy(fitted.get(), work.get(), size);
    return DevicePcm{std::move(fitted), static_cast<Uint32>(size)};
}

namespace {

// The conversion on its own thread; the chunk is made on the mixer's thread when a poll finds it done.
class ConvertingSound final : public SoundCreation {
  public:
    ConvertingSound(SdlAudio& audio, std::vector<std::uint8_t> wav, DeviceSpec device)
        : audio_(audio), converted_(std::async(std::launch::async, [wav = std::move(wav), device] {
              return convert_wav(wav, device);
          })) {}

    std::optional<SoundResult> poll() override {
        if (!converted_.valid() || converted_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return std::nullopt;
        return audio_.sound_from(converted_.get());
    }

  private:
    SdlAudio& audio_;
    std::future<std::expected<DevicePcm, std::string>> converted_;
};

}  // namespace

SoundResult SdlAudio::sound_from(std::expected<DevicePcm, std::string> pcm) {
    if (unavailable_) return std::unexpected(*unavailable_);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(pcm->data.get(), pcm->size);
    if (chunk == nullptr) return std::unexpected(std::string(Mix_GetError()));
    return std::make_unique<SdlSound>(this, chunk, std::move(*pcm));
}

std::expected<std::unique_ptr<Sound>, std::string> SdlAudio::create_sound(std::span<const std::uint8_t> wav) {
    if (unavailable_) return std::unexpected(*unavailable_);
    return sound_from(convert_wav(wav, device_));
}

std::unique_ptr<SoundCreation> SdlAudio::start_sound(std::vector<std::uint8_t> wav) {
    if (unavailable_) return AudioOut::start_sound(std::move(wav));
    return std::make_unique<ConvertingSound>(*this, std::move(wav), device_);
}

Mix_Chunk* SdlAudio::own(const Sound& sound) const {
    if (sound.owner() != this) throw std::logic_error("sound played by an audio output that did not make it");
    return static_cast<const SdlSound&>(sound).native();
}

void SdlAudio::play(const Sound& sound, float volume, bool looped) {
    Mix_Chunk* chunk = own(sound);
    // The volume is set on the free voice before it starts, so no sample plays at the voice's old volume.
    const int voice = Mix_GroupAvailable(-1);
    if (voice < 0) return;
    Mix_Volume(voice, mixer_volume(volume));
    Mix_PlayChannel(voice, chunk, looped ? -1 : 0);
}

void SdlAudio::set_volume(const Sound& sound, float volume) {
    Mix_Chunk* chunk = own(sound);
    for (int voice = 0; voice < channels_; ++voice)
        if (Mix_Playing(voice) != 0 && Mix_GetChunk(voice) == chunk) Mix_Volume(voice, mixer_volume(volume));
}

void SdlAudio::stop(const Sound& sound) {
    Mix_Chunk* chunk = own(sound);
    for (int voice = 0; voice < channels_; ++voice)
        if (Mix_Playing(voice) != 0 && Mix_GetChunk(voice) == chunk) Mix_HaltChannel(voice);
}

void SdlAudio::play_music(std::shared_ptr<const Sound> intro, std::shared_ptr<const Sound> main, bool looped,
                          float volume) {
    if (unavailable_) return;
    if (!main) {
        stop_music();
        return;
    }
    const Mix_Chunk* main_chunk = own(*main);
    const Mix_Chunk* intro_chunk = intro ? own(*intro) : nullptr;
    const auto part = [](const Mix_Chunk* chunk) {
        if (chunk == nullptr) return std::span<const std::uint8_t>();
        return std::span<const std::uint8_t>(chunk->abuf, chunk->alen);
    };
    {
        const std::lock_guard lock(music_->mutex);
        music_->reader = MusicReader(part(intro_chunk), part(main_chunk), looped, music_->frame_bytes);
        music_->volume = mixer_volume(volume);
    }
    // The old sounds go only now that the hook no longer reads them.
    music_intro_ = std::move(intro);
    music_main_ = std::move(main);
}

void SdlAudio::set_music_volume(float volume) {
    if (unavailable_) return;
    const std::lock_guard lock(music_->mutex);
    music_->volume = mixer_volume(volume);
}

void SdlAudio::stop_music() {
    if (unavailable_) return;
    {
        const std::lock_guard lock(music_->mutex);
        music_->reader = MusicReader();
    }
    music_intro_.reset();
    music_main_.reset();
}

}  // namespace kestrel::platform::sdl
