#pragma once

// The arena of a parsed document (JSON or TOML): chunks taken from the heap one after the other and handed
// out by bumping a pointer, all freed together. Nothing in it has a destructor.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kestrel::util {

// Full-size chunks of arenas that were freed, kept for the next documents of this thread (up to a cap):
// reading files one after another then reuses the same memory instead of taking fresh pages from the
// system each time.
class ChunkCache {
  public:
    static constexpr std::size_t kCap = 32;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kSanitized = true;
#else
    static constexpr bool kSanitized = false;
#endif
#else
    static constexpr bool kSanitized = false;
#endif

    ~ChunkCache() {
        alive() = false;
        drop();
    }

    void* take() {
        return count_ == 0 ? nullptr : chunks_[--count_];
    }
    bool give(void* chunk) {
        // Under AddressSanitizer every chunk goes back to the heap, so that a use after free is caught.
        if (kSanitized || !alive() || count_ == kCap) return false;
        chunks_[count_++] = chunk;
        return true;
    }
    void drop() {
        while (count_ > 0)
            std::free(chunks_[--count_]);
    }

    static ChunkCache& of_thread() {
        thread_local ChunkCache cache;
        return cache;
    }

  private:
    // False once the thread's cache is gone (documents destroyed after it free their chunks at once).
    static bool& alive() {
        thread_local bool flag = true;
        return flag;
    }

    void* chunks_[kCap] = {};
    std::size_t count_ = 0;
};

class Arena {
  public:
    // `first` is the size of the first chunk; later ones double up to kMaxChunk.
    explicit Arena(std::size_t first) : next_(first) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        ChunkCache& cache = ChunkCache::of_thread();
        while (chunks_ != nullptr) {
            Chunk* next = chunks_->next;
            if (chunks_->size != kMaxChunk || !cache.give(chunks_)) std::free(chunks_);
            chunks_ = next;
        }
    }

    // `bytes` (a multiple of 8) with 8-byte alignment.
    void* allocate(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - bump_) < bytes) return allocate_slow(bytes);
        void* p = bump_;
        bump_ += bytes;
        return p;
    }

    // Room for up to `bytes` at the bump pointer, to be settled with commit(): for a text whose decoded
    // length is known only once it is decoded.
    char* reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - bump_) < bytes) {
            if (bytes > kLarge) return static_cast<char*>(large(bytes));
            open(bytes);
        }
        return bump_;
    }
    // Keeps `bytes` (rounded up to 8) of what reserve() gave; `at` is what it returned.
    void commit(char* at, std::size_t bytes) {
        if (at == bump_) bump_ += round8(bytes);
    }

    std::size_t bytes() const { return held_; }

    static constexpr std::size_t round8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

  private:
    struct Chunk {
        Chunk* next;
        std::size_t size;
    };
    static constexpr std::size_t kHeader = (sizeof(Chunk) + 7) & ~std::size_t{7};
    static constexpr std::size_t kMaxChunk = std::size_t{1} << 20;
    // Blocks above this get a chunk of their own, and the open chunk stays open.
    static constexpr std::size_t kLarge = kMaxChunk / 4;

    Chunk* chunks_ = nullptr;  // every chunk, for freeing
    char* bump_ = nullptr;     // the open chunk's free room
    char* end_ = nullptr;
    std::size_t next_;
    std::size_t held_ = 0;

    void* allocate_slow(std::size_t bytes) {
        if (bytes > kLarge) return large(bytes);
        open(bytes);
        void* p = bump_;
        bump_ += bytes;
        return p;
    }

    void* large(std::size_t bytes) {
        if (bytes + kHeader < bytes) throw std::bad_alloc();
        return reinterpret_cast<char*>(new_chunk(kHeader + bytes)) + kHeader;
    }

    // A new open chunk with room for at least `bytes`.
    void open(std::size_t bytes) {
        std::size_t size = next_;
        while (size < kHeader + bytes)
            size *= 2;
        next_ = size * 2 < kMaxChunk ? size * 2 : kMaxChunk;
        char* c = reinterpret_cast<char*>(new_chunk(size));
        bump_ = c + kHeader;
        end_ = c + size;
    }

    Chunk* new_chunk(std::size_t size) {
        void* cached = size == kMaxChunk ? ChunkCache::of_thread().take() : nullptr;
        auto* c = static_cast<Chunk*>(cached != nullptr ? cached : std::malloc(size));
        if (c == nullptr) throw std::bad_alloc();
        c->size = size;
        c->next = chunks_;
        chunks_ = c;
        held_ += size;
        return c;
    }
};

}  // namespace kestrel::util
