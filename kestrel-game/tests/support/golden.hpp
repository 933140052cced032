#pragma once

#include <string>

#include <gtest/gtest.h>

#include "kestrel/platform/image.hpp"

namespace kestrel::test {

// Compares a picture with tests/data/golden/<name>.png pixel for pixel. On a mismatch the actual picture and
// a diff (differing pixels red over a dimmed copy of the actual one) are written to the build tree's
// test-output directory. With KESTREL_UPDATE_GOLDENS=1 in the environment the golden is rewritten instead.
::testing::AssertionResult matches_golden(const platform::Image& actual, const std::string& name);

}  // namespace kestrel::test
