/*
 * Turns a PackError into display text by visiting its variant; a new alternative needs its own
 * overload in Render, or the visit will not compile.
 */
#include "kestrel/load/error.hpp"

#include <fmt/format.h>

namespace kestrel::load {

std::string PackError::display() const {
    struct Render {
        std::string operator()(const NotFound& e) const { return fmt::format("{}: 파일이 없습니다", e.path); }
        std::string operator()(const File& e) const {
            return fmt::format("{}: 내용을 읽을 수 없습니다 ({})", e.file, e.message);
        }
        std::string operator()(const Message& e) const { return e.text; }
    };
    return std::visit(Render{}, value);
}

}  // namespace kestrel::load
