#include "Runtime/Mono/AssemblyDigestList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Sha256.h"

const char kAssemblyDigestListName[] = "AssemblyDigests";

namespace
{
namespace fs = std::filesystem;

bool HashFile(const fs::path& path, uint64_t* size, std::string* digest)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Sha256 hash;
    std::vector<char> chunk(1 << 16);
    uint64_t total = 0;
    while (in)
    {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        hash.Update(chunk.data(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    if (in.bad())
        return false;
    *digest = Sha256::ToHex(hash.Finish());
    *size = total;
    return true;
}

bool IsHexDigest(const std::string& text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}  // namespace

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsManagedFileName(const std::string& fileName)
{
    const std::string extension = fs::path(fileName).extension().string();
    return extension == ".dll" || extension == ".mdb";
}

std::vector<AssemblyDigest> ComputeAssemblyDigests(const std::string& managedFolder, std::string* error)
{
    std::vector<AssemblyDigest> digests;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(managedFolder, ec))
    {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !IsManagedFileName(name))
            continue;
        AssemblyDigest digest;
        digest.fileName = name;
        if (!HashFile(entry.path(), &digest.size, &digest.sha256))
        {
            if (error)
                *error = "cannot read \"" + entry.path().string() + "\"";
            return {};
        }
        digests.push_back(digest);
    }
    if (ec && error)
        *error = "cannot list \"" + managedFolder + "\": " + ec.message();
    std::sort(digests.begin(), digests.end(),
              [](const AssemblyDigest& a, const AssemblyDigest& b) { return a.fileName < b.fileName; });
    return digests;
}

bool WriteAssemblyDigestList(const std::string& managedFolder, std::string* error)
{
    std::string failure;
    const std::vector<AssemblyDigest> digests = ComputeAssemblyDigests(managedFolder, &failure);
    if (!failure.empty())
    {
        if (error)
            *error = failure;
        return false;
    }
    std::string text;
    for (const AssemblyDigest& digest : digests)
        text += digest.sha256 + " " + std::to_string(digest.size) + " " + digest.fileName + "\n";
    const std::string path = (fs::path(managedFolder) / kAssemblyDigestListName).string();
    if (!WriteTextFile(text, path))
    {
        if (error)
            *error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

std::string VerifyAssemblyDigestList(const std::string& managedFolder)
{
    const fs::path listPath = fs::path(managedFolder) / kAssemblyDigestListName;
    std::ifstream in(listPath, std::ios::binary);
    if (!in)
        return "The assembly list \"" + listPath.string() + "\" is missing";

    std::set<std::string> listed;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        std::istringstream fields(line);
        std::string sha, sizeText, name;
        fields >> sha >> sizeText;
        std::getline(fields >> std::ws, name);
        const bool sizeIsNumber = !sizeText.empty() && sizeText.size() <= 19 &&
                                  std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!IsHexDigest(sha) || !sizeIsNumber || !IsPlainFileName(name) || !IsManagedFileName(name))
            return "The assembly list \"" + listPath.string() + "\" is damaged at line " + std::to_string(lineNumber);
        listed.insert(name);

        const fs::path file = fs::path(managedFolder) / name;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            return "The assembly \"" + file.string() + "\" is missing";
        const uint64_t expectedSize = std::stoull(sizeText);
        if (fs::file_size(file, ec) != expectedSize || ec)
            return "The assembly \"" + file.string() + "\" is damaged (its size differs from the bundle's list)";
        uint64_t size = 0;
        std::string digest;
        if (!HashFile(file, &size, &digest))
            return "The assembly \"" + file.string() + "\" cannot be read";
        if (size != expectedSize || digest != sha)
            return "The assembly \"" + file.string() + "\" is damaged (its SHA-256 differs from the bundle's list)";
    }

    // An unlisted assembly would be opened by the runtime's search unchecked.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(managedFolder, ec))
    {
        const std::string name = entry.path().filename().string();
        if (IsManagedFileName(name) && !listed.count(name))
            return "The assembly \"" + entry.path().string() + "\" is not in the bundle's assembly list";
    }
    return std::string();
}
