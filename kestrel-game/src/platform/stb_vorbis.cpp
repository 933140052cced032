// stb_vorbis's implementation (it lives in its header), compiled with the platform's allocation hooks.
// Its warnings are its own: this file is built with them off.

// Every header stb_vorbis includes comes first, so that the hooks below do not rename what they declare
// (Windows has alloca in malloc.h alone).
#ifndef _WIN32
#include <alloca.h>
#endif
#include <assert.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "vorbis_impl.hpp"

#define malloc(size) ::kestrel::platform::vorbis::allocate(size)
#define realloc(block, size) ::kestrel::platform::vorbis::reallocate(block, size)
#define free(block) ::kestrel::platform::vorbis::release(block)

#include <stb_vorbis.h>
