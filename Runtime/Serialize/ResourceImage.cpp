/*
 * Holds one resource image file fully read into memory, or for a streamed image only its path, and
 * hands out bounds-checked pointers into the loaded bytes; a missing or short file is logged and
 * the unread part zero-filled.
 */
#include "Runtime/Serialize/ResourceImage.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

ResourceImage::ResourceImage(const std::string& path, bool streamed) : m_Path(path)
{
    if (streamed)
        return;
    struct stat info;
    const bool found = stat(path.c_str(), &info) == 0;
    if (found && info.st_size > 0)
        m_Size = (size_t)info.st_size;
    // At least one byte is allocated, so a missing or empty file still has a buffer and GetData is
    // non-null.
    m_Data.reset(new UInt8[m_Size ? m_Size : 1]);
    size_t read = 0;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        // Nothing is read when the file cannot be opened: read stays 0 and the whole buffer is
        // zero-filled below.
        read = std::fread(m_Data.get(), 1, m_Size, file);
        std::fclose(file);
    }
    if (!found || read != m_Size)
    {
        LogMessageString("Resource image couldn't be loaded completely", 0, "Runtime/Serialize/CacheWrap", 98, kLogModeError);
        // Payloads taken from a short image read zeros, never stale heap bytes.
        std::memset(m_Data.get() + read, 0, (m_Size ? m_Size : 1) - read);
    }
}

UInt8* ResourceImage::GetDataAtOffset(size_t offset, size_t size) const
{
    // Written as m_Size - offset < size so that a huge size cannot wrap offset + size around; for
    // example, with m_Size 100, offset 90 and size 20 gives null.
    if (!m_Data || offset > m_Size || m_Size - offset < size)
        return nullptr;
    return m_Data.get() + offset;
}
