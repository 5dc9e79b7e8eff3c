#pragma once
// A file's whole bytes in one read. The cases read bundles' assemblies (for the bundle cache's keys),
// recordings and logs of many megabytes; a character at a time through a stream iterator took a good
// part of a case's own CPU time, several times that in the sanitized build.
#include <fstream>
#include <iterator>
#include <string>

namespace E2E
{
// The bytes the file held when opened; empty when it cannot be opened (false), or what could be read.
inline bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size < 0)
        return false;
    if (size == 0)
    {
        // Files of /proc tell no size: they are read to their end as a stream.
        in.seekg(0);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
    bytes.resize(size_t(size));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(size));
    bytes.resize(size_t(in.gcount()));
    return in.gcount() == size;
}
} // namespace E2E
