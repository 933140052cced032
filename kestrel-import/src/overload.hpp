#pragma once

#include "kestrel/util/overload.hpp"

namespace kestrel::import {

// One visitor made of several lambdas, for std::visit over an error's variants.
using util::Overload;

}  // namespace kestrel::import
