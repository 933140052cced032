#pragma once

#include "kestrel/gamma/first.hpp"
