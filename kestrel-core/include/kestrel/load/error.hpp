#pragma once

// The error of reading a pack chain and loading a pack, and the host's file callback both go through.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kestrel::load {

struct PackError {
    // The file reader has no file at `path`.
    struct NotFound {
        std::string path;
        bool operator==(const NotFound&) const = default;
    };
    // A problem in one file; `file` is its path relative to the top pack's directory.
    struct File {
        std::string file;
        std::string message;
        bool operator==(const File&) const = default;
    };
    // A problem tied to no single file.
    struct Message {
        std::string text;
        bool operator==(const Message&) const = default;
    };

    std::variant<NotFound, File, Message> value;

    static PackError not_found(std::string path) { return {NotFound{std::move(path)}}; }
    static PackError file(std::string file, std::string message) {
        return {File{std::move(file), std::move(message)}};
    }
    static PackError message(std::string text) { return {Message{std::move(text)}}; }

    // The line the loading screen shows to the player.
    std::string display() const;

    bool operator==(const PackError&) const = default;
};

// The host's file access: given a path relative to the top pack's directory ("/"-separated, possibly
// starting with "../"), the whole file as text, or NotFound with that path, or the host's own error.
// The pack code only borrows it for the length of one call.
using PackFileReader = std::function<std::expected<std::string, PackError>(std::string_view path)>;

}  // namespace kestrel::load
