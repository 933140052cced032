#pragma once

// Three modules that include each other around a loop, no two of them both ways: the check refuses the loop.

#include "kestrel/delta/second.hpp"
