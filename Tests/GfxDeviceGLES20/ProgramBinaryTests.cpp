// Generated programs kept as the driver's binaries: a later start loads them instead of compiling,
// and a kept file that is damaged or made for something else is never used.
#include "Tests/GfxDeviceGLES20/DeviceFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Kits/Host/HostGLContext.h"
#include "Runtime/GfxDevice/opengles20/ProgramBinariesGLES20.h"
#include "Tests/Support/CountingGLTable.h"
#include "Tests/Support/ScratchFolder.h"

namespace
{
std::vector<std::string> KeptFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path().string());
    return files;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The folder is the process's: no later test keeps binaries, however this one ends.
struct KeptIn
{
    explicit KeptIn(const std::string& folder) { SetProgramBinaryFolderGLES20(folder); }
    ~KeptIn() { SetProgramBinaryFolderGLES20(""); }
};
}

TEST_F(GLES20DeviceTest, GeneratedProgramsAreLoadedFromKeptBinariesAndDamagedOnesAreCompiledAgain)
{
    TestSupport::ScratchFolder scratch("quarn-program-binaries");
    ASSERT_FALSE(scratch.Folder().empty());
    const std::string folder = scratch.Path("kept");
    CountingGLTable counting(HostGLContext::Shared()->GL());
    if (!counting.Table().ProgramBinaryOES)
        GTEST_SKIP() << "the driver offers no program binaries";
    InstallDeviceOnTable(counting.Table());
    KeptIn keptIn(folder);
    Quarn::Material* material = MakeMaterial(MakeShader(
        "Shader \"S\" { SubShader { Pass { Cull Off SetTexture [_Dummy] { constantColor (1,0.5,0,1) combine constant } } } }"));

    // A start with nothing kept yet, or after the program was forgotten: draws orange, and says how
    // many shaders it compiled and how many binaries it loaded for that.
    struct Draw
    {
        int compiled, loaded;
        bool orange;
    };
    auto draw = [&]() {
        device->ClearGeneratedShaderCaches();
        ClearTo(0, 0, 0, 1);
        counting.ResetCounts();
        EXPECT_NE(nullptr, material->SetPass(0));
        DrawFullQuad();
        return Draw{counting.Count("CompileShader"), counting.Count("ProgramBinaryOES"),
                    PixelNear(ReadPixel(16, 16), {255, 128, 0, 255})};
    };

    const Draw first = draw();
    EXPECT_EQ(2, first.compiled);
    EXPECT_TRUE(first.orange);
    const std::vector<std::string> kept = KeptFiles(folder);
    ASSERT_EQ(1u, kept.size());
    const std::string whole = ReadWhole(kept[0]);

    const Draw again = draw();
    EXPECT_EQ(0, again.compiled);
    EXPECT_EQ(1, again.loaded);
    EXPECT_TRUE(again.orange);

    std::string otherDriver = whole;
    const size_t renderer = otherDriver.find(gGraphicsCaps.rendererString);
    ASSERT_NE(std::string::npos, renderer);
    otherDriver[renderer] ^= 0x20;
    std::string damagedBinary = whole;
    damagedBinary[damagedBinary.size() - 100] ^= 0x5A;
    std::string hugeSize = whole;
    hugeSize[8] = hugeSize[9] = hugeSize[10] = hugeSize[11] = '\xff';
    const struct
    {
        const char* name;
        std::string content;
    } damaged[] = {
        {"empty", ""},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"another magic", "XXXX" + whole.substr(4)},
        {"made by another driver", otherDriver},
        {"a damaged binary", damagedBinary},
        {"a size beyond any binary", hugeSize},
    };
    for (const auto& c : damaged)
    {
        WriteWhole(kept[0], c.content);
        const Draw fallback = draw();
        EXPECT_EQ(2, fallback.compiled) << c.name;
        EXPECT_TRUE(fallback.orange) << c.name;
        // The compile keeps its binary again, whole, and the next start loads it.
        EXPECT_EQ(whole.size(), ReadWhole(kept[0]).size()) << c.name;
        const Draw next = draw();
        EXPECT_EQ(0, next.compiled) << c.name;
        EXPECT_TRUE(next.orange) << c.name;
    }

    // Without a folder nothing is looked up or kept.
    SetProgramBinaryFolderGLES20("");
    std::filesystem::remove_all(folder);
    const Draw unkept = draw();
    EXPECT_EQ(2, unkept.compiled);
    EXPECT_EQ(0, unkept.loaded);
    EXPECT_FALSE(std::filesystem::exists(folder));

    device->ClearGeneratedShaderCaches();
    ReleaseDeviceOnTable();
}
