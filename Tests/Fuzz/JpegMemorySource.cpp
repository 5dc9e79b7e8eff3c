// Any bytes decoded through the engine's JPEG memory source: libjpeg's errors end the decode through
// the error manager, and truncated data completes with a warning; nothing is read outside the block.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/JpegMemorySource.h"

namespace
{
struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void OnMessage(j_common_ptr, int) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    std::vector<uint8_t> row;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump) == 0)
    {
        SetJpegMemorySource(&info, data, size);
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && uint64_t(info.image_width) * info.image_height <= (1u << 22))
        {
            jpeg_start_decompress(&info);
            row.resize(size_t(info.output_width) * size_t(info.output_components));
            while (info.output_scanline < info.output_height)
            {
                JSAMPROW r = row.data();
                jpeg_read_scanlines(&info, &r, 1);
            }
            jpeg_finish_decompress(&info);
        }
    }
    jpeg_destroy_decompress(&info);
    return 0;
}
