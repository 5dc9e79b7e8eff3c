/*
 * Lets libjpeg decompress from a buffer already in memory. SetJpegMemorySource allocates the
 * source manager once from the decompressor's permanent pool and hands libjpeg the whole buffer.
 * There is nothing to refill, so when libjpeg asks for more data it gets a warning and a fake
 * end-of-image marker, which ends the decoding of a truncated file.
 */
#include "Runtime/GfxDevice/JpegMemorySource.h"

#include <jerror.h>

namespace
{
struct MemorySource
{
    jpeg_source_mgr pub;
    // The fake marker lives in the same allocation, so it lasts as long as the source. The casts
    // rely on pub being the first member.
    JOCTET endOfImage[2];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr decompressor)
{
    MemorySource* source = reinterpret_cast<MemorySource*>(decompressor->src);
    WARNMS(decompressor, JWRN_JPEG_EOF);
    source->endOfImage[0] = 0xFF;
    source->endOfImage[1] = JPEG_EOI;
    source->pub.next_input_byte = source->endOfImage;
    source->pub.bytes_in_buffer = 2;
    // Returning TRUE with the marker lets libjpeg reach a normal end instead of suspending.
    return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    if (size_t(count) > source->bytes_in_buffer)
    {
        // Past the end: stop at the fake end-of-image marker instead of skipping over it again and
        // again, which for a huge count from a corrupt file would never finish.
        source->fill_input_buffer(decompressor);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}
} // namespace

void SetJpegMemorySource(j_decompress_ptr decompressor, const void* data, size_t size)
{
    // The manager is reused when the same decompressor is pointed at another buffer.
    if (decompressor->src == nullptr)
        decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(MemorySource)));
    jpeg_source_mgr* source = decompressor->src;
    source->init_source = InitSource;
    source->fill_input_buffer = FillInputBuffer;
    source->skip_input_data = SkipInputData;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = TermSource;
    source->next_input_byte = static_cast<const JOCTET*>(data);
    source->bytes_in_buffer = size;
}
