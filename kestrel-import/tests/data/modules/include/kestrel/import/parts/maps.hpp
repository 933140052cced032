#pragma once

#include "kestrel/import/driver/run.hpp"
