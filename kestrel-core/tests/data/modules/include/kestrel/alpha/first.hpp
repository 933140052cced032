#pragma once

// A module that includes one which includes it back: the module check refuses the pair.

#include "kestrel/beta/second.hpp"
