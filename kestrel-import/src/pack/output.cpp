#include "kestrel/import/pack/output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "kestrel/import/png/write.hpp"
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrel::import::pack {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
    return path.generic_string();
}

std::string at_text(const fs::path& root, std::string_view path) {
    return path_text(root) + "/" + std::string(path);
}

// The names of a plain relative path: its folders, then the name of the entry itself.
std::vector<std::string> names_of(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string joined(const std::vector<std::string>& names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? "/" : "") + names[i];
    return out;
}

ImportError not_plain(const fs::path& root, std::string_view path) {
    return ImportError::io(at_text(root, path), "not a plain relative path");
}

// How a walk down the folders of a path ended short of its entry.
enum class Stop : std::uint8_t { none, missing, link, not_folder };

#ifdef _WIN32

std::string last_error_text() {
    return std::system_category().message(static_cast<int>(GetLastError()));
}

ImportError system_error(const fs::path& root, std::string_view path) {
    return ImportError::io(at_text(root, path), last_error_text());
}

// Windows has no walk relative to an open folder, so each folder on the way is looked at by its path:
// a reparse point (a link or junction) stops the walk.
struct Folder {
    fs::path path;
};

Stop step_into(Folder& folder, const std::string& name, bool make) {
    const fs::path next = folder.path / fs::path(std::u8string(name.begin(), name.end()));
    DWORD attributes = GetFileAttributesW(next.native().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && make) {
        CreateDirectoryW(next.native().c_str(), nullptr);
        attributes = GetFileAttributesW(next.native().c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) return Stop::missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Stop::link;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Stop::not_folder;
    folder.path = next;
    return Stop::none;
}

std::expected<Folder, ImportError> open_root(const fs::path& root) {
    const DWORD attributes = GetFileAttributesW(root.native().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::unexpected(ImportError::io(path_text(root), last_error_text()));
    return Folder{root};
}

fs::path entry_path(const Folder& folder, const std::string& name) {
    return folder.path / fs::path(std::u8string(name.begin(), name.end()));
}

// Removes the entry itself: a file, or a link or junction, never what it points at.
Removal remove_at(const Folder& folder, const std::string& name, bool& failed) {
    const fs::path at = entry_path(folder, name);
    const DWORD attributes = GetFileAttributesW(at.native().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Removal::absent;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link) return Removal::folder;
    const BOOL done = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(at.native().c_str())
                                                              : DeleteFileW(at.native().c_str());
    failed = !done;
    return Removal::removed;
}

class NewFile {
  public:
    NewFile() = default;
    NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile() { (void)close(); }

    static std::optional<NewFile> create(const Folder& folder, const std::string& name) {
        NewFile file;
        file.handle_ = CreateFileW(entry_path(folder, name).native().c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file.handle_ == INVALID_HANDLE_VALUE) return std::nullopt;
        return file;
    }
    bool write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
            DWORD wrote = 0;
            if (!WriteFile(handle_, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
            bytes = bytes.subspan(wrote);
        }
        return true;
    }
    bool close() {
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool rename_at(const Folder& from, const Folder& to, const std::string& name) {
    return MoveFileExW(entry_path(from, name).native().c_str(), entry_path(to, name).native().c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_folder_at(const Folder& folder, const std::string& name) {
    const fs::path at = entry_path(folder, name);
    const DWORD attributes = GetFileAttributesW(at.native().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveDirectoryW(at.native().c_str());
}

#else

ImportError system_error(const fs::path& root, std::string_view path) {
    return ImportError::io(at_text(root, path), std::strerror(errno));
}

// An open folder; each step down opens the next one relative to it without following a link, so a link
// swapped in on the way is never passed either.
class Folder {
  public:
    explicit Folder(int fd = -1) : fd_(fd) {}
    Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Folder& operator=(Folder&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
};

Stop step_into(Folder& folder, const std::string& name, bool make) {
    if (make) (void)::mkdirat(folder.fd(), name.c_str(), 0777);
    const int next = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
        folder = Folder(next);
        return Stop::none;
    }
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Stop::missing;
    return S_ISLNK(st.st_mode) ? Stop::link : Stop::not_folder;
}

std::expected<Folder, ImportError> open_root(const fs::path& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(ImportError::io(path_text(root), std::strerror(errno)));
    return Folder(fd);
}

Removal remove_at(const Folder& folder, const std::string& name, bool& failed) {
    if (::unlinkat(folder.fd(), name.c_str(), 0) == 0) return Removal::removed;
    if (errno == ENOENT) return Removal::absent;
    struct stat st {};
    const int why = errno;
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return Removal::folder;
    errno = why;
    failed = true;
    return Removal::removed;
}

class NewFile {
  public:
    NewFile() = default;
    NewFile(NewFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile() { (void)close(); }

    static std::optional<NewFile> create(const Folder& folder, const std::string& name) {
        NewFile file;
        file.fd_ =
            ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.fd_ < 0) return std::nullopt;
        return file;
    }
    bool write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                if (wrote == 0) errno = ENOSPC;
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(wrote));
        }
        return true;
    }
    bool close() {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

  private:
    int fd_ = -1;
};

bool rename_at(const Folder& from, const Folder& to, const std::string& name) {
    return ::renameat(from.fd(), name.c_str(), to.fd(), name.c_str()) == 0;
}

void remove_folder_at(const Folder& folder, const std::string& name) {
    (void)::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR);
}

#endif

// The folder that holds the entry of `names`, reached from `root` without following a link; with
// `make`, missing folders are made. The stop says where and why a walk ended short.
struct Walked {
    std::optional<Folder> folder;
    Stop stop = Stop::none;
    std::size_t depth = 0;  // the names passed before the stop
};

std::expected<Walked, ImportError> walk(const fs::path& root, const std::vector<std::string>& names,
                                        bool make) {
    auto folder = open_root(root);
    if (!folder) return std::unexpected(std::move(folder.error()));
    Walked walked;
    for (; walked.depth + 1 < names.size(); ++walked.depth) {
        walked.stop = step_into(*folder, names[walked.depth], make);
        if (walked.stop != Stop::none) return walked;
    }
    walked.folder.emplace(std::move(*folder));
    return walked;
}

ImportError stopped(const fs::path& root, const std::vector<std::string>& names, const Walked& walked) {
    const std::string at = at_text(root, joined(names, walked.depth + 1));
    switch (walked.stop) {
        case Stop::link:
            return ImportError::io(at, std::string(kPassesALink));
        case Stop::not_folder:
            return ImportError::io(at, "not a folder");
        default:
            return ImportError::io(at, "cannot be made");
    }
}

// The folder of a walk that makes what is missing and refuses what stands in the way.
std::expected<Folder, ImportError> made_folder(const fs::path& root, const std::vector<std::string>& names) {
    auto walked = walk(root, names, true);
    if (!walked) return std::unexpected(std::move(walked.error()));
    if (!walked->folder) return std::unexpected(stopped(root, names, *walked));
    return std::move(*walked->folder);
}

// A new file at the name, after what stood there went; none with the reason on error.
std::expected<NewFile, ImportError> new_file(const fs::path& root, std::string_view path) {
    if (!is_plain_relative_path(path)) return std::unexpected(not_plain(root, path));
    const std::vector<std::string> names = names_of(path);
    auto folder = made_folder(root, names);
    if (!folder) return std::unexpected(std::move(folder.error()));
    bool failed = false;
    if (remove_at(*folder, names.back(), failed) == Removal::folder)
        return std::unexpected(ImportError::io(at_text(root, path), "a folder stands where a file goes"));
    if (failed) return std::unexpected(system_error(root, path));
    auto file = NewFile::create(*folder, names.back());
    if (!file) return std::unexpected(system_error(root, path));
    return std::move(*file);
}

}  // namespace

struct OutputSink::MarkerFile {
    NewFile file;
};

void OutputSink::CloseMarker::operator()(MarkerFile* file) const {
    delete file;
}

bool is_plain_relative_path(std::string_view path) {
    if (path.empty() || path.find_first_of("\\:") != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

fs::path normal_folder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.empty() ? fs::path(".") : normal;
}

std::expected<Removal, ImportError> remove_entry(const fs::path& root, std::string_view path) {
    if (!is_plain_relative_path(path)) return std::unexpected(not_plain(root, path));
    const std::vector<std::string> names = names_of(path);
    auto walked = walk(root, names, false);
    if (!walked) return std::unexpected(std::move(walked.error()));
    if (!walked->folder) return walked->stop == Stop::missing ? Removal::absent : Removal::passes_a_link;
    bool failed = false;
    const Removal removal = remove_at(*walked->folder, names.back(), failed);
    if (failed) return std::unexpected(system_error(root, path));
    return removal;
}

void remove_empty_folder(const fs::path& root, std::string_view path) {
    if (!is_plain_relative_path(path)) return;
    const std::vector<std::string> names = names_of(path);
    auto walked = walk(root, names, false);
    if (walked && walked->folder) remove_folder_at(*walked->folder, names.back());
}

std::expected<void, ImportError> write_new_file(const fs::path& root, std::string_view path,
                                                std::span<const std::uint8_t> bytes) {
    auto file = new_file(root, path);
    if (!file) return std::unexpected(std::move(file.error()));
    const bool wrote = file->write(bytes);
    if (!file->close() || !wrote) {
        ImportError error = system_error(root, path);
        // A file cut short is never left behind to be taken for a whole one.
        (void)remove_entry(root, path);
        return std::unexpected(std::move(error));
    }
    return {};
}

std::expected<void, ImportError> move_entry(const fs::path& from, const fs::path& to, std::string_view path) {
    if (!is_plain_relative_path(path)) return std::unexpected(not_plain(to, path));
    const std::vector<std::string> names = names_of(path);
    auto source = walk(from, names, false);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!source->folder) return std::unexpected(stopped(from, names, *source));
    auto target = made_folder(to, names);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!rename_at(*source->folder, *target, names.back())) return std::unexpected(system_error(to, path));
    return {};
}

std::optional<ImportError> in_the_way(const fs::path& root, std::string_view path) {
    if (!is_plain_relative_path(path)) return not_plain(root, path);
    const std::vector<std::string> names = names_of(path);
    auto walked = walk(root, names, false);
    if (!walked) return walked.error();
    if (!walked->folder) {
        if (walked->stop == Stop::missing) return std::nullopt;
        return stopped(root, names, *walked);
    }
    std::error_code ec;
    const fs::path at = root / fs::path(std::u8string(path.begin(), path.end()));
    if (fs::symlink_status(at, ec).type() == fs::file_type::directory)
        return ImportError::io(at_text(root, path), "a folder stands where a file goes");
    return std::nullopt;
}

std::expected<OutputSink, ImportError> OutputSink::folder(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return std::unexpected(ImportError::io(path_text(root), ec.message()));
    OutputSink sink(path_text(root));
    sink.folder_ = root;
    auto marker = new_file(root, kPartialMarker);
    if (!marker) return std::unexpected(std::move(marker.error()));
    sink.marker_file_.reset(new MarkerFile{std::move(*marker)});
    sink.marker_ = root / kPartialMarker;
    return sink;
}

std::expected<void, ImportError> OutputSink::write(std::string_view path, install::Bytes bytes) {
    if (folder_) {
        // The converter's own paths are always plain; one that is not would leave the folder.
        if (!is_plain_relative_path(path)) return std::unexpected(not_plain(root_, path));
        if (path.ends_with(".png")) {
            auto packed = png::deflated_for_disk(std::move(bytes));
            if (!packed)
                return std::unexpected(
                    ImportError::io(root_ + "/" + std::string(path), std::move(packed.error())));
            bytes = std::move(*packed);
        }
        if (marker_file_) {
            std::string line(path);
            line += '\n';
            const auto* begin = reinterpret_cast<const std::uint8_t*>(line.data());
            if (!marker_file_->file.write(std::span(begin, line.size())))
                return std::unexpected(system_error(*folder_, kPartialMarker));
        }
        if (auto wrote = write_new_file(*folder_, path, bytes); !wrote) return wrote;
    } else {
        files_.insert_or_assign(std::string(path), std::move(bytes));
    }
    written_.emplace_back(path);
    return {};
}

std::expected<void, ImportError> OutputSink::write(std::string_view path, std::string_view text) {
    return write(path, install::Bytes(text.begin(), text.end()));
}

std::expected<void, ImportError> OutputSink::finish() {
    if (!marker_) return {};
    const bool closed = marker_file_->file.close();
    marker_file_.reset();
    if (!closed) return std::unexpected(system_error(*folder_, kPartialMarker));
    if (auto removed = remove_entry(*folder_, kPartialMarker); !removed)
        return std::unexpected(std::move(removed.error()));
    marker_.reset();
    return {};
}

void OutputSink::discard() {
    if (!folder_) {
        files_.clear();
        return;
    }
    std::vector<std::string> folders;
    for (const std::string& path : written_) {
        (void)remove_entry(*folder_, path);
        // The folders the run made for its files go with them once empty.
        for (std::string_view dir = path; dir.rfind('/') != std::string_view::npos;) {
            dir = dir.substr(0, dir.rfind('/'));
            folders.emplace_back(dir);
        }
    }
    // Deepest first, so that a folder emptied by its subfolders' removal goes too.
    std::ranges::sort(folders, std::greater<>());
    for (const std::string& dir : folders)
        remove_empty_folder(*folder_, dir);
    written_.clear();
    marker_file_.reset();
    if (marker_) (void)remove_entry(*folder_, kPartialMarker);
    marker_.reset();
}

bool OutputSink::wrote(std::string_view path) const {
    return std::ranges::find(written_, path) != written_.end();
}

}  // namespace kestrel::import::pack
