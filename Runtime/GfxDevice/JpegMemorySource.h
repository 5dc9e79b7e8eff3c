#pragma once
// A libjpeg source manager over one block of memory. When the data runs out it warns (premature
// end of data) and serves an end-of-image marker, so a truncated picture still completes.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

void SetJpegMemorySource(j_decompress_ptr decompressor, const void* data, size_t size);
