#pragma once

#include "kestrel/import/base/sink.hpp"
