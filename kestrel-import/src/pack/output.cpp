/*
 * Takes the files of one run and keeps them either below a folder on disk or in a map in memory,
 * depending on whether folder_ is set. A folder sink opens a marker file first, write() notes each
 * path there before creating the file, and finish() removes the marker as the last step. A marker
 * still present therefore means a run that did not finish. discard() is the other way out and
 * takes back the recorded files.
 */
#include "kestrel/import/pack/output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kestrel::import::pack {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
    return path.generic_string();
}

ImportError io_error(const fs::path& path, const std::error_code& ec) {
    return ImportError::io(path_text(path), ec.message());
}

ImportError errno_error(const fs::path& path) {
    return ImportError::io(path_text(path), std::strerror(errno));
}

// Writes the whole file or says why not; a short write counts as a failure.
std::expected<void, ImportError> write_file(const fs::path& file, const install::Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(errno_error(file));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what the stream still buffers, so a full disk may show only here; the stream
    // state has to be tested after it.
    out.close();
    if (!out) return std::unexpected(errno_error(file));
    return {};
}

}  // namespace

// Accepts names joined by single forward slashes, such as "ui/a.png". Backslashes and colons are
// refused on each platform, which rules out Windows separators and drive prefixes.
bool is_plain_relative_path(std::string_view path) {
    if (path.empty() || path.find_first_of("\\:") != std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash is caught: for "a/" the second round
    // starts at 2, finds an empty name and fails. With a plain less-than the loop would end before
    // it and accept the path.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

std::expected<OutputSink, ImportError> OutputSink::folder(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return std::unexpected(io_error(root, ec));
    OutputSink sink(path_text(root));
    sink.folder_ = root;
    const fs::path marker = root / kPartialMarker;
#ifdef _WIN32
    // On Windows a path's c_str() is a wide string, which fopen cannot take.
    sink.marker_file_.reset(::_wfopen(marker.c_str(), L"wb"));
#else
    sink.marker_file_.reset(std::fopen(marker.c_str(), "wb"));
#endif
    if (!sink.marker_file_) return std::unexpected(errno_error(marker));
    sink.marker_ = marker;
    return sink;
}

std::expected<void, ImportError> OutputSink::write(std::string_view path, install::Bytes bytes) {
    if (folder_) {
        // The converter's own paths are always plain; one that is not would leave the folder.
        if (!is_plain_relative_path(path))
            return std::unexpected(
                ImportError::io(root_ + "/" + std::string(path), "not a plain relative path"));
        const fs::path file = *folder_ / fs::path(std::string(path));
        if (marker_file_) {
            // Noted and flushed before the file is created, so the marker names the file even if
            // the process dies while writing it. A listed path may therefore have no file, or a
            // partial one.
            const bool noted = std::fwrite(path.data(), 1, path.size(), marker_file_.get()) == path.size() &&
                               std::fputc('\n', marker_file_.get()) != EOF &&
                               std::fflush(marker_file_.get()) == 0;
            if (!noted) return std::unexpected(errno_error(*marker_));
        }
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) return std::unexpected(io_error(file, ec));
        if (auto wrote = write_file(file, bytes); !wrote) return wrote;
    } else {
        // A second write to the same path replaces the earlier content.
        files_.insert_or_assign(std::string(path), std::move(bytes));
    }
    written_.emplace_back(path);
    return {};
}

std::expected<void, ImportError> OutputSink::write(std::string_view path, std::string_view text) {
    return write(path, install::Bytes(text.begin(), text.end()));
}

std::expected<void, ImportError> OutputSink::finish() {
    // Nothing to do for a sink in memory, nor for a second call after a successful one.
    if (!marker_) return {};
    // The handle must be closed first, since Windows may refuse to delete a file that is still
    // open.
    marker_file_.reset();
    std::error_code ec;
    fs::remove(*marker_, ec);
    if (ec) return std::unexpected(io_error(*marker_, ec));
    // Cleared only after the removal worked, so a later discard() can still try to delete the
    // marker.
    marker_.reset();
    return {};
}

void OutputSink::discard() {
    if (!folder_) {
        files_.clear();
        return;
    }
    std::error_code ec;
    // Cleanup is best effort: errors land in ec and do not stop the loop. For "a/b/c.png" it
    // removes the file, then tries a/b and a, and stops climbing at the first folder that is not
    // empty or at the sink's own root.
    for (const std::string& path : written_) {
        const fs::path file = *folder_ / fs::path(path);
        fs::remove(file, ec);
        // The folders the run made for its files go with them once empty.
        for (fs::path dir = file.parent_path(); dir != *folder_ && dir.has_relative_path();
             dir = dir.parent_path())
            if (!fs::remove(dir, ec)) break;
    }
    written_.clear();
    marker_file_.reset();
    if (marker_) fs::remove(*marker_, ec);
    marker_.reset();
}

bool OutputSink::wrote(std::string_view path) const {
    return std::ranges::find(written_, path) != written_.end();
}

}  // namespace kestrel::import::pack
