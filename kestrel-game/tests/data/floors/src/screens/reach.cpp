// A screen that reaches for the whole App instead of its context: the floor check must refuse it.
#include "kestrel/game/app.hpp"
