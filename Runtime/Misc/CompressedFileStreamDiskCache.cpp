/*
 * Writes each packed file of a streamed bundle into a temporary folder as its bytes are
 * decompressed, then turns that folder into a bundle cache entry. The constructor makes the folder
 * and holds a lock file in it. The first decompressed piece reserves cache space and parses the
 * directory, whose entries AddFile accepts only in offset order and only with names that stay
 * inside the folder. WriteDecompressed walks those entries with m_NextFile, keeping at most one
 * file open across pieces. Finish writes the info file, moves the folder over any existing entry
 * and registers it with the cache; if it does not complete, the destructor deletes the temporary
 * folder.
 */
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kWriteError = "Couldn't write to cache file!";
}

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& url, int version)
    : m_Url(url), m_Version(version)
{
    // An empty folder path or a lock file that cannot be opened records an error, after which Feed
    // decodes nothing into this stream.
    m_TempFolder = MakeTempFolderPath();
    if (m_TempFolder.empty() || !m_LockFile.Open(AppendPathName(m_TempFolder, "__lock"), kWritePermission, kFileFlagSilent))
        SetError(kWriteError);
}

CompressedFileStreamDiskCache::~CompressedFileStreamDiskCache()
{
    // Finish clears m_TempFolder once the folder has moved into the cache, so only an unfinished
    // or failed download is deleted here, with its files closed first.
    if (!m_TempFolder.empty() && IsDirectoryCreated(m_TempFolder))
    {
        m_File.Close();
        m_LockFile.Close();
        DeleteFileOrDirectory(m_TempFolder);
    }
}

bool CompressedFileStreamDiskCache::IsSafeFileName(const std::string& name)
{
    // Backslashes, a leading slash and NUL bytes are refused outright, as are the two names __info
    // and __lock.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos || name == "__info" || name == "__lock")
        return false;
    // Each slash-separated part must be non-empty and not . or .. . "data/level0" passes, while
    // "a/../b", "a//b" and "a/" fail; the last fails because the part after the final slash is
    // empty.
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

void CompressedFileStreamDiskCache::AddFile(const std::string& name, uint32_t offset, uint32_t end)
{
    // One file open at a time, each opened once: the files must follow each other in offset order.
    const uint32_t previousEnd = m_Files.empty() ? 0 : m_Files.back().end;
    // A smaller offset means an overlapping or out-of-order entry and is refused; an equal offset
    // is allowed, so a file may start exactly where the previous one ended.
    if (!IsSafeFileName(name) || offset < previousEnd)
    {
        SetError(kWriteError);
        return;
    }
    StreamedFileEntry entry;
    entry.name = name;
    entry.offset = offset;
    entry.end = end;
    m_Files.push_back(std::move(entry));
}

bool CompressedFileStreamDiskCache::OpenFile(const StreamedFileEntry& entry)
{
    const std::string path = AppendPathName(m_TempFolder, entry.name);
    const std::string parent = DeleteLastPathNameComponent(path);
    // Parent folders are created only for nested names, since a top-level name's parent is the
    // temporary folder itself.
    if ((parent != m_TempFolder && !CreateDirectoryRecursive(parent)) || !m_File.Open(path, kWritePermission, kFileFlagSilent))
    {
        SetError(kWriteError);
        return false;
    }
    m_FileName = entry.name;
    return true;
}

void CompressedFileStreamDiskCache::WriteDecompressed(size_t length)
{
    if (GetError() != nullptr)
        return;
    const uint32_t start = GetDecompressed();
    if (!m_DirectoryRead)
    {
        BundleCache* cache = GetCachingManager().GetCurrentCache();
        // room is the cache's free space, clamped to zero when use already exceeds the maximum.
        // FreeSpace is asked for the whole announced size only when that room falls short.
        const uint64_t room = cache->GetMaximum() - std::min(cache->GetUsed(), cache->GetMaximum());
        if (room < GetTotalSize() && !cache->FreeSpace(GetTotalSize()))
        {
            SetError("Not enough space in cache to write file.");
            return;
        }
        // The flag is set before the parse, so neither the space check nor the parse ever runs for
        // a later piece.
        m_DirectoryRead = true;
        // The directory must lie in this first output; what it lists is checked as it is read.
        if (!ParseDirectory(GetOutput(), length) || GetError() != nullptr)
            return;
    }
    const uint32_t stop = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(start) + length, GetTotalSize()));
    const uint8_t* output = GetOutput();
    while (m_NextFile < m_Files.size())
    {
        const StreamedFileEntry& entry = m_Files[m_NextFile];
        // An entry that starts beyond this piece, or starts exactly at its end and has bytes,
        // waits for the next piece; an empty entry exactly at stop is created now.
        if (entry.offset > stop || (entry.offset == stop && entry.end > entry.offset))
            break;
        // from and to clip the entry to this piece. Example: piece [262144, 524288) and entry
        // [300000, 400000) write 100000 bytes at file offset 0, taken from output + 37856.
        const uint32_t from = std::max(entry.offset, start);
        const uint32_t to = std::min(entry.end, stop);
        if (!m_File.IsOpen() && !OpenFile(entry))
            return;
        if (to > from && !m_File.WriteAt(from - entry.offset, output + (from - start), to - from))
        {
            SetError(kWriteError);
            return;
        }
        m_BytesWritten += to > from ? to - from : 0;
        // A file that continues past this piece stays open, and the next piece resumes writing it
        // at the matching file offset.
        if (to < entry.end)
            break;
        m_File.Close();
        m_FileName.clear();
        m_NextFile++;
    }
}

void CompressedFileStreamDiskCache::Finish()
{
    if (GetError() != nullptr)
        return;
    if (m_NextFile < m_Files.size())
    {
        // Only files that end at the very end (or are empty there) can still be pending.
        WriteDecompressed(0);
        if (GetError() != nullptr)
            return;
    }
    // The info file lists every file name, and its size counts toward the entry's recorded size
    // together with the file bytes.
    std::vector<std::string> names;
    for (const StreamedFileEntry& entry : m_Files)
        names.push_back(entry.name);
    const size_t infoLength = WriteEntryInfo(m_TempFolder, names);
    if (infoLength == 0)
    {
        SetError("Couldn't write cache header file.");
        return;
    }
    m_BytesWritten += infoLength;
    BundleCache* cache = GetCachingManager().GetCurrentCache();
    const std::string entryFolder = cache->GetPath(BundleCacheEntryName(*cache, m_Url, m_Version), false);
    if (entryFolder.empty() || cache->GetPath("", true).empty())
    {
        SetError("Couldn't move cache data into place.");
        return;
    }
    if (IsDirectoryCreated(entryFolder) && !DeleteFileOrDirectory(entryFolder))
    {
        SetError("Couldn't remove existing cached file.");
        return;
    }
    // The lock file is closed and removed before the rename, so the finished entry does not
    // contain it.
    m_LockFile.Close();
    DeleteFileOrDirectory(AppendPathName(m_TempFolder, "__lock"));
    if (std::rename(m_TempFolder.c_str(), entryFolder.c_str()) != 0)
    {
        SetError("Couldn't move cache data into place.");
        return;
    }
    // Clearing the path keeps the destructor from deleting the folder, which is now the cache
    // entry.
    m_TempFolder.clear();
    ConsolePrintf("%s cached to %s\n", m_Url.c_str(), entryFolder.c_str());
    cache->AddEntry(entryFolder, m_BytesWritten);
    // The decoder and output buffer are released here only on success; after an error the base
    // destructor releases them.
    CompressedFileStream::Finish();
}
