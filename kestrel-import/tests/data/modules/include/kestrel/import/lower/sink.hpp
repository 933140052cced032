#pragma once

// A writer's base that reaches up into the converter part built on it: the module check refuses the pair.

#include "kestrel/import/upper/driver.hpp"
