#pragma once

#include "kestrel/variant/plain_enums.hpp"

// The portrait slots and duel moves that scene commands name.
namespace kestrel::script {

using variant::DuelAct;
using variant::DuelSide;
using variant::Slot;

}  // namespace kestrel::script
