#pragma once
// A folder of its own under /tmp for one test, removed with everything in it when it goes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/Serialize/SerializeUtility.h"

namespace TestSupport
{
class ScratchFolder
{
public:
    // `prefix` names the folder, so that one left behind by a crash shows which tests made it.
    explicit ScratchFolder(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Folder = pattern;
    }
    ~ScratchFolder()
    {
        if (!m_Folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Folder() const { return m_Folder; }
    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }

private:
    std::string m_Folder;
};

// Writes `bytes` as the whole of the file at `path`; false when it cannot be written.
inline bool WriteFileBytes(const std::string& path, const std::vector<UInt8>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}
} // namespace TestSupport
