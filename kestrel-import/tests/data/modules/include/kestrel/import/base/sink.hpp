#pragma once

// A writer's base that reaches a converter part, which reaches the driver that includes the base: the
// module check refuses the loop though no two of the three include each other.

#include "kestrel/import/parts/maps.hpp"
