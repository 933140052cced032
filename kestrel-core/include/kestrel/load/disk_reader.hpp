#pragma once

// The pack files of a folder on disk, read synchronously: for the tools and the check of a converted
// pack that lies in a folder. The game's own loading reads through the platform instead.

#include <filesystem>

#include "kestrel/load/error.hpp"

namespace kestrel::load {

// A reader of the files under `folder` (the top pack's directory). A path that names no regular file is
// NotFound with the path as asked; a file that exists but cannot be read is the message
// "{folder/path}: {system error}". The bytes come back as they are, byte-order mark included.
PackFileReader disk_reader(std::filesystem::path folder);

// "{folder/path}: file not found" for NotFound, the error's own display text otherwise: the reader's
// errors worded for a log line, with the whole path.
std::string disk_error_text(const std::filesystem::path& folder, const PackError& error);

}  // namespace kestrel::load
