#pragma once

// A store header that reaches up to the App: the floor check must refuse it.
#include "kestrel/game/app.hpp"
