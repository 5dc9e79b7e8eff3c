#include "Runtime/GfxDevice/opengles20/ProgramBinariesGLES20.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Kits/Host/HostFiles.h"
#include "Kits/Host/HostGLES20.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/Shaders/GraphicsCaps.h"

using namespace HostGL;
using namespace HostGL::GLES2;

namespace
{
// A kept file: this magic, the binary's format, the full text it was made from (the driver's
// identity and the description, compared whole, so two descriptions of one hash never mix), then
// the binary. Sizes are 32-bit little-endian, as the machine writes them.
const char kProgramBinaryMagic[4] = {'Q', 'P', 'B', '1'};
// Drivers' binaries run to tens of kilobytes; a file claiming more is damaged.
const uint32_t kMaxProgramBinaryPart = 16u << 20;

std::string gProgramBinaryFolder;

uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// A binary only fits the driver that made it: its name and version lead the compared text.
std::string ProgramBinaryKey(const std::string& description)
{
    return gGraphicsCaps.rendererString + "\n" + gGraphicsCaps.versionString + "\n" + description;
}

std::string ProgramBinaryPath(const std::string& key)
{
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.bin", static_cast<unsigned long long>(Fnv1a(key)));
    return gProgramBinaryFolder + name;
}

bool DriverOffersFormat(const HostGL::Functions& gl, Enum format)
{
    Int count = 0;
    gl.GetIntegerv(kNumProgramBinaryFormatsOES, &count);
    if (count <= 0 || count > 64)
        return false;
    std::vector<Int> formats(size_t(count), 0);
    gl.GetIntegerv(kProgramBinaryFormatsOES, formats.data());
    for (Int f : formats)
        if (Enum(f) == format)
            return true;
    return false;
}

bool ProgramBinariesUsable(const HostGL::Functions& gl)
{
    return !gProgramBinaryFolder.empty() && gl.ProgramBinaryOES && gl.GetProgramBinaryOES && gl.GetIntegerv && gl.GetProgramiv &&
           gl.CreateProgram && gl.DeleteProgram;
}

bool ReadSizedPart(std::FILE* file, std::vector<char>& part)
{
    uint32_t size = 0;
    if (std::fread(&size, sizeof size, 1, file) != 1 || size > kMaxProgramBinaryPart)
        return false;
    part.resize(size);
    return size == 0 || std::fread(part.data(), 1, size, file) == size;
}

void AppendSizedPart(std::string& out, const void* data, uint32_t size)
{
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(static_cast<const char*>(data), size);
}
} // namespace

void SetProgramBinaryFolderGLES20(const std::string& folder)
{
    gProgramBinaryFolder = folder;
}

unsigned LoadProgramBinaryGLES20(const std::string& description)
{
    const HostGL::Functions& gl = GLES20();
    if (!ProgramBinariesUsable(gl))
        return 0;
    const std::string key = ProgramBinaryKey(description);
    std::FILE* file = std::fopen(ProgramBinaryPath(key).c_str(), "rb");
    if (!file)
        return 0;
    char magic[4] = {};
    uint32_t format = 0;
    std::vector<char> storedKey, binary;
    const bool read = std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                      std::memcmp(magic, kProgramBinaryMagic, sizeof magic) == 0 && std::fread(&format, sizeof format, 1, file) == 1 &&
                      ReadSizedPart(file, storedKey) && ReadSizedPart(file, binary) && !binary.empty();
    std::fclose(file);
    if (!read || storedKey.size() != key.size() || std::memcmp(storedKey.data(), key.data(), key.size()) != 0)
        return 0;
    // A format the driver does not list would be refused with an error left behind for whoever
    // checks next.
    if (!DriverOffersFormat(gl, Enum(format)))
        return 0;
    const unsigned program = gl.CreateProgram();
    gl.ProgramBinaryOES(program, Enum(format), binary.data(), Int(binary.size()));
    Int linked = 0;
    gl.GetProgramiv(program, kLinkStatus, &linked);
    if (linked != 0)
        return program;
    gl.DeleteProgram(program);
    return 0;
}

void StoreProgramBinaryGLES20(unsigned program, const std::string& description)
{
    const HostGL::Functions& gl = GLES20();
    if (!ProgramBinariesUsable(gl))
        return;
    Int length = 0;
    gl.GetProgramiv(program, kProgramBinaryLengthOES, &length);
    if (length <= 0 || uint32_t(length) > kMaxProgramBinaryPart)
        return;
    std::vector<char> binary(size_t(length), 0);
    Sizei written = 0;
    Enum format = 0;
    gl.GetProgramBinaryOES(program, length, &written, &format, binary.data());
    if (written <= 0 || written > length)
        return;
    const std::string key = ProgramBinaryKey(description);
    std::string content(kProgramBinaryMagic, sizeof kProgramBinaryMagic);
    const uint32_t format32 = format;
    content.append(reinterpret_cast<const char*>(&format32), sizeof format32);
    AppendSizedPart(content, key.data(), uint32_t(key.size()));
    AppendSizedPart(content, binary.data(), uint32_t(written));
    if (HostCreateFolders(gProgramBinaryFolder))
        HostWriteFileAtomically(ProgramBinaryPath(key), content, nullptr);
}
