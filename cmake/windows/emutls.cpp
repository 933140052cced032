// Emulated thread-local storage for the mingw-w64 build, in place of libgcc's.
//
// GCC 12 for mingw-w64 keeps every `thread_local` in memory that libgcc's emutls frees when the thread ends,
// through a thread-exit hook that may run before the hook that runs the variables' C++ destructors: a cache
// with a destructor then frees its buffers from freed memory, and the heap breaks a little later. Here the
// per-thread blocks are never freed, so the destructors always find their objects; what an ending thread
// leaves behind is its variables' own bytes (their heap memory is released by their destructors).
// Linked into every program of the Windows build (see the top-level CMakeLists.txt).

#if defined(__MINGW32__)

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using word = std::uintptr_t;

struct EmutlsObject {
    word size;
    word align;
    union {
        word offset;
        void* ptr;
    } loc;
    void* templ;
};

DWORD slot = TLS_OUT_OF_INDEXES;
INIT_ONCE slot_once = INIT_ONCE_STATIC_INIT;
SRWLOCK offsets_lock = SRWLOCK_INIT;
word offsets = 0;

BOOL CALLBACK make_slot(PINIT_ONCE, PVOID, PVOID*) {
    slot = TlsAlloc();
    return slot != TLS_OUT_OF_INDEXES ? TRUE : FALSE;
}

[[noreturn]] void out_of_memory() {
    std::abort();
}

}  // namespace

extern "C" void* __emutls_get_address(EmutlsObject* object) {
    word offset = __atomic_load_n(&object->loc.offset, __ATOMIC_ACQUIRE);
    if (offset == 0) {
        if (!InitOnceExecuteOnce(&slot_once, make_slot, nullptr, nullptr)) out_of_memory();
        AcquireSRWLockExclusive(&offsets_lock);
        offset = object->loc.offset;
        if (offset == 0) {
            offset = ++offsets;
            __atomic_store_n(&object->loc.offset, offset, __ATOMIC_RELEASE);
        }
        ReleaseSRWLockExclusive(&offsets_lock);
    }
    // The thread's table: its size first, then one block per variable.
    auto* table = static_cast<void**>(TlsGetValue(slot));
    const word size = table != nullptr ? reinterpret_cast<word>(table[0]) : 0;
    if (offset > size) {
        const word grown = offset + 32;
        auto* bigger = static_cast<void**>(std::realloc(table, (grown + 1) * sizeof(void*)));
        if (bigger == nullptr) out_of_memory();
        std::memset(bigger + size + 1, 0, (grown - size) * sizeof(void*));
        bigger[0] = reinterpret_cast<void*>(grown);
        table = bigger;
        TlsSetValue(slot, table);
    }
    void*& block = table[offset];
    if (block == nullptr) {
        const word align = object->align > sizeof(void*) ? object->align : sizeof(void*);
        auto* raw = static_cast<char*>(std::malloc(object->size + align));
        if (raw == nullptr) out_of_memory();
        auto* data = reinterpret_cast<char*>((reinterpret_cast<word>(raw) + align - 1) & ~(align - 1));
        if (object->templ != nullptr)
            std::memcpy(data, object->templ, object->size);
        else
            std::memset(data, 0, object->size);
        block = data;
    }
    return block;
}

extern "C" void __emutls_register_common(EmutlsObject* object, word size, word align, void* templ) {
    if (object->size < size) {
        object->size = size;
        object->templ = nullptr;
    }
    if (object->align < align) object->align = align;
    if (templ != nullptr && size == object->size) object->templ = templ;
}

#endif
