#pragma once

#include "kestrel/import/lower/sink.hpp"
