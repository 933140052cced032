/*
 * Keeps a running total of heap bytes and its highest value by putting wrappers around glibc's
 * allocator in place of the C allocation functions. Each wrapper calls the matching __libc_
 * function and reports the block to added() or removed(), which do nothing until start() sets the
 * flag. The totals are plain globals without locking.
 */
#include "heap_count.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <malloc.h>

#ifdef KESTREL_HEAP_COUNT
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

#endif

namespace {

// One thread only: the benchmarks run single-threaded.
bool counting = false;
long long live = 0;
long long peak = 0;

[[maybe_unused]] void added(void* p) {
    if (!counting || p == nullptr) return;
    // The usable size may exceed the requested one, but it can be asked again when the block is
    // freed, so no table of sizes is needed.
    live += static_cast<long long>(malloc_usable_size(p));
    if (live > peak) peak = live;
}

[[maybe_unused]] void removed(void* p) {
    if (!counting || p == nullptr) return;
    live -= static_cast<long long>(malloc_usable_size(p));
}

}  // namespace

namespace heap_count {

void start() {
    live = 0;
    peak = 0;
    counting = true;
}

std::size_t stop() {
    counting = false;
    return static_cast<std::size_t>(peak);
}

}  // namespace heap_count

#ifdef KESTREL_HEAP_COUNT
extern "C" {

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* p, std::size_t size) {
    // Must come before the call, which may free p and leave its size unreadable.
    removed(p);
    void* q = __libc_realloc(p, size);
    // A failed realloc leaves the old block in place.
    added(q != nullptr || size == 0 ? q : p);
    return q;
}

void free(void* p) {
    removed(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    // Goes through memalign() above, so the block is counted once.
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
#endif
