/*
 * Supplies the converter's version number and the tool's name text built around it.
 */
#include "kestrel/import/version.hpp"

namespace kestrel::import {

std::string_view converter_version() {
    return "0.8.1";
}

std::string tool_version_text() {
    return "kestrel-import " + std::string(converter_version());
}

}  // namespace kestrel::import
