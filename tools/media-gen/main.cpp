// Writes the base pack's media into a pack folder:
//   kestrel-media-gen <pack dir> [--needs <pack dir>] [--no-music] [--preview] [--digest <file>]
//   kestrel-media-gen --remake-art <dir>
// --needs reads what the media must serve from another pack folder than the one written,
// --no-music leaves the music out, --preview writes contact sheets of the pictures (and the remake art's
// sheets at four times their size) instead of the pack,
// --digest writes the music digest that the tests check the committed music against.
// --remake-art writes the remake art's sheets and atlas texts, which the converter builds in, into <dir>
// (kestrel-import/art/remake) and nothing else.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "media.hpp"

namespace {

using namespace kestrel::media;

bool write_file(const std::filesystem::path& root, const MediaFile& file) {
    const std::filesystem::path path = root / file.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    return static_cast<bool>(out);
}

int write_previews(const std::filesystem::path& root, const std::vector<MediaFile>& files) {
    auto pick = [&files](std::string_view prefix) {
        std::vector<MediaFile> out;
        for (const MediaFile& f : files)
            if (f.path.starts_with(prefix)) out.push_back(f);
        return out;
    };
    bool ok = write_file(root, {"contact.png", encode_indexed_png(contact_sheet(files))});
    for (const char* part : {"gfx/units/", "gfx/tiles/", "gfx/ui/", "gfx/fx/", "gfx/portraits/", "gfx/bg/"}) {
        std::string name = std::string(part).substr(4);
        name.pop_back();
        ok = ok && write_file(root, {"preview-" + name + ".png",
                                     encode_indexed_png(contact_sheet(pick(part), 3, 1800))});
    }
    // The remake art's sheets at four times their size.
    for (const MediaFile& f : make_remake_art()) {
        if (f.image.width() == 0) continue;
        const std::string name = "preview-remake-" + f.path;
        ok = ok &&
             write_file(root, {name, encode_indexed_png(contact_sheet({f}, 4, f.image.width() * 4 + 12))});
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: kestrel-media-gen <pack dir> [--needs <pack dir>] [--no-music] [--preview] "
                     "[--digest <file>]\n";
        return 2;
    }
    if (std::string_view(argv[1]) == "--remake-art") {
        if (argc != 3) return 2;
        for (const MediaFile& f : make_remake_art())
            if (!write_file(argv[2], f)) {
                std::cerr << "cannot write " << f.path << "\n";
                return 1;
            }
        return 0;
    }
    const std::filesystem::path root = argv[1];
    bool music = true, preview = false;
    std::string digest_path;
    std::filesystem::path needs_dir = root;
    for (int k = 2; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--no-music")
            music = false;
        else if (arg == "--preview")
            preview = true;
        else if (arg == "--digest" && k + 1 < argc)
            digest_path = argv[++k];
        else if (arg == "--needs" && k + 1 < argc)
            needs_dir = argv[++k];
        else {
            std::cerr << "unknown argument " << arg << "\n";
            return 2;
        }
    }
    const PackNeeds needs = read_pack_needs(needs_dir);
    const std::vector<MediaFile> files = make_still_media(needs);
    if (preview) return write_previews(root, files);
    for (const MediaFile& f : files)
        if (!write_file(root, f)) {
            std::cerr << "cannot write " << f.path << "\n";
            return 1;
        }
    if (!music) return 0;
    std::string digest;
    for (const Song& song : compose_songs(needs)) {
        auto samples = render_track(song);
        auto opening = render_opening(song, kOpeningSeconds);
        if (!samples || !opening) {
            std::cerr << song.key << ": " << (samples ? opening.error() : samples.error()) << "\n";
            return 1;
        }
        auto ogg = encode_ogg(*samples, kMusicRate);
        if (!ogg) {
            std::cerr << song.key << ": " << ogg.error() << "\n";
            return 1;
        }
        digest += music_digest_line(song, *opening, *ogg);
        if (!write_file(root, {"bgm/" + song.key + ".ogg", std::move(*ogg)})) return 1;
        std::cout << song.key << ": " << samples->size() / kMusicRate << " s, seam step "
                  << std::abs(static_cast<int>(samples->back()) - static_cast<int>(samples->front())) << "\n";
    }
    if (!digest_path.empty()) {
        std::ofstream out(digest_path, std::ios::binary);
        out << digest;
        if (!out) return 1;
    }
    return 0;
}
