#pragma once

#include "kestrel/alpha/first.hpp"
