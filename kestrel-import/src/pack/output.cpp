#include "kestrel/import/pack/output.hpp"

#include <algorithm>

namespace kestrel::import::pack {

std::expected<void, ImportError> OutputSink::write(std::string_view path, install::Bytes bytes) {
    files_.insert_or_assign(std::string(path), std::move(bytes));
    written_.emplace_back(path);
    return {};
}

std::expected<void, ImportError> OutputSink::write(std::string_view path, std::string_view text) {
    return write(path, install::Bytes(text.begin(), text.end()));
}

bool OutputSink::wrote(std::string_view path) const {
    return std::ranges::find(written_, path) != written_.end();
}

}  // namespace kestrel::import::pack
