#pragma once

#include "kestrel/epsilon/third.hpp"
