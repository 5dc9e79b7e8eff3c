#pragma once
// The variant of the streamed-bundle decompressor that writes each packed file into a temporary
// folder of the bundle cache as it is decompressed, and moves the folder into the cache as an entry
// named after the download's URL and version once the bundle is complete.
#include <string>

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Utilities/File.h"

class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, int version);
    ~CompressedFileStreamDiskCache() override;

    void Finish() override;
    bool IsDiskCache() const override { return true; }
    const std::string& GetTempFolder() const { return m_TempFolder; }

    // Names a bundle may give its packed files: plain relative names that stay inside the entry.
    static bool IsSafeFileName(const std::string& name);

protected:
    void WriteDecompressed(size_t length) override;
    void AddFile(const std::string& name, uint32_t offset, uint32_t end) override;

private:
    bool OpenFile(const StreamedFileEntry& entry);

    File m_File;
    File m_LockFile;
    std::string m_FileName;
    std::string m_TempFolder;
    std::string m_Url;
    int m_Version;
    uint64_t m_BytesWritten = 0;
    size_t m_NextFile = 0;
    bool m_DirectoryRead = false;
};
