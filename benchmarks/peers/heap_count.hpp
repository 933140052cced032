#pragma once

// Counts the bytes that the heap holds, for the peak memory of one parse: every malloc-family call of the
// benchmark program goes through the counter while counting is on (operator new, RapidJSON's and
// simdjson's allocators all end in malloc). Built without the counter (under the sanitizers), the peak reads
// 0.

#include <cstddef>

namespace heap_count {

// Starts counting from zero.
void start();
// Stops counting; the most bytes held at once since start().
std::size_t stop();

}  // namespace heap_count
