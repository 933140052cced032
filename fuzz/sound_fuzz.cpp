// Feeds arbitrary bytes to the sound decoding under an effect key and a music key: every answer is either
// a WAV file with its header, or a refusal with a text. The decoded-size ceiling is lowered so that a file
// claiming much audio stops early instead of exhausting memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrel/game/assets/sound.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_wav(const kestrel::game::Bytes& wav) {
    check(wav.size() >= 12 && wav[0] == 'R' && wav[1] == 'I' && wav[2] == 'F' && wav[3] == 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const char* key : {"sfx/fuzz", "bgm/fuzz"}) {
        auto decoded = kestrel::game::decode_sound(key, bytes, std::uint64_t{1} << 24);
        if (!decoded) {
            check(!decoded.error().empty());
            continue;
        }
        check_wav(decoded->main);
        if (decoded->intro) {
            check_wav(decoded->intro->wav);
            check(decoded->intro->seconds > 0);
        }
    }
    return 0;
}
