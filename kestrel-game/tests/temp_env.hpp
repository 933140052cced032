#pragma once

// Temporary folders, environment variables and working directories that a test changes and gets back.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "kestrel/text/path.hpp"

namespace kestrel::game::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    // Made by the standard library alone, so that it works the same on every system: a random name that
    // is created, never one that already stands.
    explicit TempDir(const std::filesystem::path& parent) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto name = "kestrel-game-" + std::to_string(random() % 1'000'000'000'000ULL);
            std::error_code error;
            if (std::filesystem::create_directory(parent / name, error) && !error) {
                path_ = parent / name;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets or unsets variables for the test's lifetime.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                put(name, *value);
            } else {
                remove(name);
            }
        }
    }
    // The value is UTF-8 text (set wide on Windows, so that a Hangul folder survives).
    void set(const std::string& name, const std::string& value) {
        save(name);
        put(name, value);
    }
    void set(const std::string& name, const char* value) { set(name, std::string(value)); }
    void set(const std::string& name, const std::filesystem::path& value) {
        set(name, kestrel::text::path_string(value));
    }
    void unset(const std::string& name) {
        save(name);
        remove(name);
    }
    // Points every source of the user data directory away from the real home: APPDATA at `appdata` (or
    // nowhere), the other two unset.
    void user_data_at(const std::optional<std::filesystem::path>& appdata) {
        if (appdata) {
            set("APPDATA", *appdata);
        } else {
            unset("APPDATA");
        }
        unset("XDG_DATA_HOME");
        unset("HOME");
    }

    // The variable's value as UTF-8 text, if it is set.
    static std::optional<std::string> value(const std::string& name) { return get(name); }

  private:
#ifdef _WIN32
    static std::wstring wide(const std::string& text) {
        return kestrel::text::path_from_utf8(text).native();
    }
    static void put(const std::string& name, const std::string& value) {
        // An empty value would unset the variable on Windows; the tests that set one want it set.
        ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
    }
    static void remove(const std::string& name) {
        ::_wputenv_s(wide(name).c_str(), L"");
    }
    static std::optional<std::string> get(const std::string& name) {
        const wchar_t* value = ::_wgetenv(wide(name).c_str());
        if (value == nullptr) return std::nullopt;
        return kestrel::text::path_string(std::filesystem::path(value));
    }
#else
    static void put(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    static void remove(const std::string& name) {
        ::unsetenv(name.c_str());
    }
    static std::optional<std::string> get(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
#endif
    void save(const std::string& name) {
        if (saved_.contains(name)) return;
        saved_[name] = get(name);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;
    ~ScopedCwd() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }

  private:
    std::filesystem::path saved_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for a condition that another thread makes true; false if it never does within a generous bound.
template <class F>
bool eventually(F&& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kestrel::game::testing
