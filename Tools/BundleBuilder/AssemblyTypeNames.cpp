/*
 * Lists the top-level type names an assembly defines by reading its file format directly: PE
 * headers, the CLI header, the metadata root, the stream headers, then the TypeDef table. Bytes
 * wraps the whole file with bounds-checked little-endian reads. A failed read is sticky in ok, so
 * ReadNames can read freely and check ok at a few points. ReadAssemblyTypeNames loads one file and
 * prefixes any error with its path. IndexAssemblyFolder runs it over a folder's .dll files in
 * sorted order and builds a map from name to files.
 */
#include "Tools/BundleBuilder/AssemblyTypeNames.h"
#include "Tools/BundleBuilder/GeneratorCache.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace BundleTools
{
namespace
{
// Bounds-checked little-endian reads over the whole file; any read past the end fails the parse.
class Bytes
{
public:
    explicit Bytes(std::vector<unsigned char> data) : m_Data(std::move(data)) {}
    // Once any read falls outside the data, ok stays false and every later read returns 0, or an
    // empty string for CString.
    bool ok = true;
    // Values are assembled low byte first: bytes 0x34 0x12 read as 0x1234. U32 and U64 build on
    // U16 the same way.
    uint32_t U16(size_t at) { return Fits(at, 2) ? uint32_t(m_Data[at] | m_Data[at + 1] << 8) : 0; }
    uint32_t U32(size_t at) { return Fits(at, 4) ? U16(at) | U16(at + 2) << 16 : 0; }
    uint64_t U64(size_t at) { return uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32; }
    uint32_t Index(size_t at, bool wide) { return wide ? U32(at) : U16(at); }
    std::string CString(size_t at, size_t limit)
    {
        std::string text;
        while (Fits(at, 1) && at < limit && m_Data[at] != 0)
            text += char(m_Data[at++]);
        return text;
    }
    bool Fits(size_t at, size_t size)
    {
        // Tests at <= size() before size <= size() - at. This order keeps the subtraction from
        // underflowing and avoids computing at + size, which could overflow.
        ok = ok && at <= m_Data.size() && size <= m_Data.size() - at;
        return ok;
    }

private:
    std::vector<unsigned char> m_Data;
};

// Metadata table numbers. Each one is both its bit in the valid mask and its index into rows.
enum Table
{
    kModule = 0x00, kTypeRef = 0x01, kTypeDef = 0x02, kField = 0x04, kMethodDef = 0x06,
    kModuleRef = 0x1A, kTypeSpec = 0x1B, kAssemblyRef = 0x23,
};

bool ReadNames(Bytes& file, std::set<std::string>& names, std::string* error)
{
    // PE headers: the CLI header is data directory 14; RVAs map to file offsets through the sections.
    if (file.U16(0) != 0x5A4D)
        return (*error = "not a PE file", false);
    // The offset of the PE header is stored at 0x3C. A read past the end gives 0, which then fails
    // the signature test.
    const size_t pe = file.U32(0x3C);
    if (file.U32(pe) != 0x4550)
        return (*error = "no PE signature", false);
    const size_t sectionCount = file.U16(pe + 6);
    const size_t optional = pe + 24;
    const uint32_t magic = file.U16(optional);
    // The data directories start 112 bytes into the optional header when its magic is 0x20b, and
    // 96 bytes in otherwise. Each entry is 8 bytes, and the CLI header is entry 14.
    const size_t directories = optional + (magic == 0x20b ? 112 : 96);
    // The section table follows the optional header, whose size is stored at pe + 20.
    const size_t sections = optional + file.U16(pe + 20);
    auto fileOffset = [&](uint32_t rva, size_t& offset) {
        for (size_t s = 0; s < sectionCount; ++s)
        {
            const size_t header = sections + s * 40;
            // Each 40-byte section header gives the virtual start at +12 and the raw file offset
            // at +20. Its size is the larger of +8 and +16. Example: RVA 0x2010 in a section
            // starting at 0x2000 with raw offset 0x400 maps to file offset 0x410.
            const uint32_t start = file.U32(header + 12), size = std::max(file.U32(header + 8), file.U32(header + 16));
            if (rva >= start && rva - start < size)
                return (offset = file.U32(header + 20) + (rva - start), true);
        }
        return false;
    };
    size_t cli = 0, metadata = 0;
    // The metadata directory's RVA sits 8 bytes into the CLI header. The root's first word must
    // then match the metadata signature.
    if (!fileOffset(file.U32(directories + 14 * 8), cli) || !fileOffset(file.U32(cli + 8), metadata) ||
        file.U32(metadata) != 0x424A5342)
        return (*error = "no managed metadata", false);

    // Metadata root: the table stream "#~" and the string heap.
    const size_t versionLength = file.U32(metadata + 12);
    // The version string starts 16 bytes into the root, and its length comes from +12. Next come a
    // 2-byte flags word and the 2-byte stream count.
    size_t at = metadata + 16 + versionLength;
    const size_t streamCount = file.U16(at + 2);
    at += 4;
    size_t tables = 0, strings = 0, stringsEnd = 0;
    for (size_t s = 0; s < streamCount && file.ok; ++s)
    {
        const size_t offset = file.U32(at), size = file.U32(at + 4);
        const std::string name = file.CString(at + 8, at + 40);
        if (name == "#~" || name == "#-")
            tables = metadata + offset;
        else if (name == "#Strings")
            strings = metadata + offset, stringsEnd = metadata + offset + size;
        // A stream header is offset, size, then the name with its terminator, padded to a multiple
        // of 4. "#~" takes 4 bytes and "#Strings" takes 12.
        at += 8 + (name.size() + 4) / 4 * 4;
    }
    if (!file.ok || !tables || !strings)
        return (*error = "damaged metadata streams", false);

    // The heap-size flags are the byte at tables + 6. Bit 0 makes string indexes 4 bytes instead
    // of 2, and bit 1 does the same for GUID indexes.
    const uint32_t heapSizes = file.U32(tables + 4) >> 16 & 0xff;
    const bool wideStrings = heapSizes & 1, wideGuids = heapSizes & 2;
    const uint64_t valid = file.U64(tables + 8);
    // One 4-byte row count follows for each set bit of valid, in table order. Absent tables keep 0
    // rows.
    uint32_t rows[64] = {};
    at = tables + 24;
    for (int t = 0; t < 64; ++t)
        if (valid >> t & 1)
            rows[t] = file.U32(at), at += 4;
    // A coded index is 4 bytes wide when any target table has at least 2^(16 - tagBits) rows. With
    // 2 tag bits that threshold is 16384 rows.
    auto coded = [&](std::initializer_list<int> targets, int tagBits) {
        uint32_t most = 0;
        for (int t : targets)
            most = std::max(most, rows[t]);
        return most >= (1u << (16 - tagBits));
    };
    const size_t s = wideStrings ? 4 : 2, g = wideGuids ? 4 : 2;
    // The tables before TypeDef are Module and TypeRef; their rows are skipped whole.
    const size_t moduleRow = 2 + s + 3 * g;
    // The Module and TypeRef rows are sized only to skip them. A Module row is a 2-byte
    // generation, a name index and three GUID indexes. A TypeRef row is a resolution-scope coded
    // index, then name and namespace indexes.
    const size_t typeRefRow = (coded({kModule, kModuleRef, kAssemblyRef, kTypeRef}, 2) ? 4 : 2) + 2 * s;
    const bool wideExtends = coded({kTypeDef, kTypeRef, kTypeSpec}, 2);
    // A TypeDef row is 4-byte flags, name, namespace, an extends coded index, then field and
    // method list indexes. The list indexes become 4 bytes once their table reaches 65536 rows.
    const size_t typeDefRow = 4 + 2 * s + (wideExtends ? 4 : 2) + (rows[kField] >= 65536 ? 4 : 2) +
                              (rows[kMethodDef] >= 65536 ? 4 : 2);
    // Module and TypeRef are tables 0 and 1, the only ones before TypeDef, so the TypeDef rows
    // start right after them.
    size_t row = at + rows[kModule] * moduleRow + rows[kTypeRef] * typeRefRow;
    for (uint32_t i = 0; i < rows[kTypeDef] && file.ok; ++i, row += typeDefRow)
    {
        const uint32_t flags = file.U32(row);
        // Nested types (visibility 2..7) are not script classes on their own.
        if ((flags & 7) >= 2)
            continue;
        // The name index is at +4 and the namespace index is at +4 + s. Both strings are read no
        // further than the end of the string heap.
        const std::string name = file.CString(strings + file.Index(row + 4, wideStrings), stringsEnd);
        const std::string space = file.CString(strings + file.Index(row + 4 + s, wideStrings), stringsEnd);
        if (name.empty() || name == "<Module>")
            continue;
        // An empty namespace gives the bare name; otherwise the result is "Space.Name". The set
        // removes duplicates.
        names.insert(space.empty() ? name : space + "." + name);
    }
    if (!file.ok)
        return (*error = "the metadata tables run past the end of the file", false);
    return true;
}
}

bool ReadAssemblyTypeNames(const std::string& path, std::set<std::string>& names, std::string* error)
{
    // Read whole at once: the runtime's own assemblies are megabytes, and a build reads the folder
    // once for each scene file it lowers.
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, bytes))
        return (*error = "cannot read \"" + path + "\"", false);
    // The bytes are moved into the reader, not copied again.
    Bytes file(std::move(bytes));
    if (!ReadNames(file, names, error))
    {
        *error = "\"" + path + "\": " + *error;
        return false;
    }
    return true;
}

bool IndexAssemblyFolder(const std::string& folder, std::map<std::string, std::vector<std::string>>& index,
                         std::vector<std::string>& errors)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".dll")
            files.push_back(entry.path());
    if (ec)
    {
        errors.push_back("cannot read the assembly folder \"" + folder + "\": " + ec.message());
        return false;
    }
    // Sorting gives each type's list of defining files a stable order, whatever order the
    // directory listing used.
    std::sort(files.begin(), files.end());
    bool ok = true;
    // A file that cannot be read or parsed adds its error and makes the result false. The
    // remaining files are still indexed.
    for (const fs::path& path : files)
    {
        std::set<std::string> names;
        std::string error;
        if (!ReadAssemblyTypeNames(path.string(), names, &error))
        {
            errors.push_back(error);
            ok = false;
            continue;
        }
        for (const std::string& name : names)
            index[name].push_back(path.filename().string());
    }
    return ok;
}
}
