#pragma once

#include <string>

#include "kestrel/pack/officer.hpp"

namespace kestrel::game::drama {

// The portrait key of an officer: his portrait, else his id.
inline std::string officer_portrait(const pack::OfficerDef& officer) {
    return officer.portrait && !officer.portrait->empty() ? *officer.portrait : officer.id;
}

}  // namespace kestrel::game::drama
