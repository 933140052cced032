#pragma once

#include <functional>
#include <map>
#include <string>

#include "kestrel/load/error.hpp"

namespace kestrel::load {

// File texts by path relative to the top pack's directory, as a host holds them after fetching.
using MemoryFiles = std::map<std::string, std::string, std::less<>>;

// A reader over `files`, which must outlive it: the text at exactly the asked path, else NotFound.
PackFileReader memory_reader(const MemoryFiles& files);

}  // namespace kestrel::load
