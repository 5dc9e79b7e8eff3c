/*
 * Creates one headless 128x128 ES 1 context and one GfxDeviceGLES on first use, shared by every
 * test in the binary. The device runs on copies of the GL tables in which selected entries count
 * their calls before forwarding. GL1() reads through the real table, so the tests' own queries are
 * not counted. SetUp resets device state, viewport, GL errors and counters before each test.
 */
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"

namespace gles1_test
{
namespace
{
// Zeroed by every SetUp, so counts cover one test only.
CallCounts gCounts;
// The loaded entry points, which the wrappers forward to and GL1() returns unchanged.
HostGLES1::Functions gReal;
HostGLES1::Functions gCounting;
HostGL::Functions gCountingShared;
// Viewport lives in the shared GL table, so its real entry is kept separately from gReal.
void (*gRealViewport)(HostGL::Int, HostGL::Int, HostGL::Sizei, HostGL::Sizei) = nullptr;

void CountBlendFunc(HostGL::Enum a, HostGL::Enum b)
{
    ++gCounts.blendFunc;
    gReal.BlendFunc(a, b);
}
void CountTexEnvi(HostGL::Enum a, HostGL::Enum b, HostGL::Int c)
{
    ++gCounts.texEnvi;
    gReal.TexEnvi(a, b, c);
}
void CountLightf(HostGL::Enum a, HostGL::Enum b, HostGL::Float c)
{
    ++gCounts.lightf;
    gReal.Lightf(a, b, c);
}
void CountBufferData(HostGL::Enum a, HostGLES1::Sizeiptr b, const void* c, HostGL::Enum d)
{
    ++gCounts.bufferData;
    gReal.BufferData(a, b, c, d);
}
void CountEnableClientState(HostGL::Enum a)
{
    ++gCounts.enableClientState;
    gReal.EnableClientState(a);
}
void CountVertexPointer(HostGL::Int a, HostGL::Enum b, HostGL::Sizei c, const void* d)
{
    ++gCounts.vertexPointer;
    gReal.VertexPointer(a, b, c, d);
}
void CountDrawElements(HostGL::Enum a, HostGL::Sizei b, HostGL::Enum c, const void* d)
{
    ++gCounts.drawElements;
    // Totals the index counts over every DrawElements call.
    gCounts.elementsDrawn += b;
    gReal.DrawElements(a, b, c, d);
}
void CountDrawArrays(HostGL::Enum a, HostGL::Int b, HostGL::Sizei c)
{
    ++gCounts.drawArrays;
    gReal.DrawArrays(a, b, c);
}
void CountViewport(HostGL::Int x, HostGL::Int y, HostGL::Sizei w, HostGL::Sizei h)
{
    ++gCounts.viewport;
    gRealViewport(x, y, w, h);
}
}

CallCounts& Counts()
{
    return gCounts;
}

const HostGLES1::Functions& RealGL1()
{
    return gReal;
}

GfxDeviceGLES* GLES1Test::s_Device = nullptr;

void GLES1Test::SetUpTestSuite()
{
    // The device outlives each test suite, and TearDownTestSuite does nothing, so later suites
    // reuse this context.
    if (s_Device)
        return;
    HostOptions options;
    options.headless = true;
    options.forceES1 = true;
    options.width = 128;
    options.height = 128;
    SetHostOptions(options);
    ASSERT_TRUE(InitializeGfxDevice());
    HostGLContext* context = HostGLContext::Shared();
    ASSERT_TRUE(context && context->GetAPILevel() == 1);
    ASSERT_TRUE(HostGLES1::LoadFunctions(gReal, context->GetProcLoader(), context->GetExtensions()));
    // Copies every entry and then replaces only the counted ones, so the device reaches all other
    // functions directly.
    gCounting = gReal;
    gCounting.BlendFunc = CountBlendFunc;
    gCounting.TexEnvi = CountTexEnvi;
    gCounting.Lightf = CountLightf;
    gCounting.BufferData = CountBufferData;
    gCounting.EnableClientState = CountEnableClientState;
    gCounting.VertexPointer = CountVertexPointer;
    gCounting.DrawElements = CountDrawElements;
    gCounting.DrawArrays = CountDrawArrays;
    gCountingShared = context->GL();
    gRealViewport = gCountingShared.Viewport;
    gCountingShared.Viewport = CountViewport;
    s_Device = new GfxDeviceGLES(gCountingShared, gCounting);
    SetGfxDevice(s_Device);
}

void GLES1Test::TearDownTestSuite() {}

void GLES1Test::SetUp()
{
    ASSERT_NE(nullptr, s_Device);
    // Earlier tests may have left any state, so the cache must not trust what it last recorded.
    s_Device->InvalidateState();
    s_Device->SetViewport(0, 0, 128, 128);
    DrainErrors();
    // Reset last so the viewport call and the error draining above are not counted.
    gCounts = CallCounts();
}
}
