#include "kestrel/import/version.hpp"

namespace kestrel::import {

std::string_view converter_version() {
    return "0.1.0";
}

}  // namespace kestrel::import
