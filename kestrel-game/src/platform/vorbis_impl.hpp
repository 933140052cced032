#pragma once

// The build of stb_vorbis that the platform compiles itself (stb_vorbis.cpp), under names of its own so that
// it never meets the copy inside libstb, and with every allocation going through the heap of the decoder
// being worked on.

#include <cstddef>
#include <map>

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API

#define stb_vorbis_get_info kestrel_stb_vorbis_get_info
#define stb_vorbis_get_comment kestrel_stb_vorbis_get_comment
#define stb_vorbis_get_error kestrel_stb_vorbis_get_error
#define stb_vorbis_close kestrel_stb_vorbis_close
#define stb_vorbis_get_sample_offset kestrel_stb_vorbis_get_sample_offset
#define stb_vorbis_get_file_offset kestrel_stb_vorbis_get_file_offset
#define stb_vorbis_decode_memory kestrel_stb_vorbis_decode_memory
#define stb_vorbis_open_memory kestrel_stb_vorbis_open_memory
#define stb_vorbis_seek_frame kestrel_stb_vorbis_seek_frame
#define stb_vorbis_seek kestrel_stb_vorbis_seek
#define stb_vorbis_seek_start kestrel_stb_vorbis_seek_start
#define stb_vorbis_stream_length_in_samples kestrel_stb_vorbis_stream_length_in_samples
#define stb_vorbis_stream_length_in_seconds kestrel_stb_vorbis_stream_length_in_seconds
#define stb_vorbis_get_frame_float kestrel_stb_vorbis_get_frame_float
#define stb_vorbis_get_frame_short_interleaved kestrel_stb_vorbis_get_frame_short_interleaved
#define stb_vorbis_get_frame_short kestrel_stb_vorbis_get_frame_short
#define stb_vorbis_get_samples_float_interleaved kestrel_stb_vorbis_get_samples_float_interleaved
#define stb_vorbis_get_samples_float kestrel_stb_vorbis_get_samples_float
#define stb_vorbis_get_samples_short_interleaved kestrel_stb_vorbis_get_samples_short_interleaved
#define stb_vorbis_get_samples_short kestrel_stb_vorbis_get_samples_short

namespace kestrel::platform::vorbis {

// The blocks a decoder holds. stb_vorbis lets go of some of its blocks only on the paths that succeed; what
// a damaged stream leaves behind is freed with the heap. The heap also caps what a decoder may hold: a few
// bytes of setup header can declare codebooks of millions of entries, which would take the decoder seconds
// to build and hundreds of megabytes to hold, while real streams need well under a megabyte.
class Heap {
  public:
    Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    ~Heap();

    void* allocate(std::size_t size);
    void* reallocate(void* block, std::size_t size);
    void release(void* block);

  private:
    std::map<void*, std::size_t> blocks_;  // block -> its size
    std::size_t held_ = 0;
};

// Makes a heap the one that the calling thread's stb_vorbis calls allocate from, while it lives.
class HeapScope {
  public:
    explicit HeapScope(Heap& heap);
    HeapScope(const HeapScope&) = delete;
    HeapScope& operator=(const HeapScope&) = delete;
    ~HeapScope();

  private:
    Heap* previous_;
};

void* allocate(std::size_t size);
void* reallocate(void* block, std::size_t size);
void release(void* block);

}  // namespace kestrel::platform::vorbis
