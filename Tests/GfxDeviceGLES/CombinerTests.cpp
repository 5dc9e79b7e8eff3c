/*
 * Checks how the ES 1.1 device turns packed combiner words into GL's fixed-function texture
 * environment. Local helpers pack sources, operands, operations and scales into the 32-bit words a
 * TextureStage carries. The fixture creates combiner sets through the device and keeps each
 * non-null handle so TearDown can delete it. It reads env values back per unit through the GL 1
 * table and leaves unit 0 active after each read. The tests cover refused sets, the mapping of
 * every field, units disabled behind a shorter set, an alpha word delayed by a dot product,
 * render-loop caching, constant colour, and the shortcut taken while an all-white texture is
 * bound.
 */
#include <vector>

#include "External/shivra/Library/TextureStage.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"

using namespace gles1_test;
using namespace HostGLES1;

namespace
{
// Argument byte: source in bits 0-1, operand in bits 2-7.
uint32_t Arg(int source, int operand)
{
    // Example: Arg(kPrimary, kOneMinusColor) is 3 | (2 << 2) = 11.
    return uint32_t(source | (operand << 2));
}
// Scale goes in the top byte, then the first argument, the operation and the second argument;
// Word(2, Arg(kTex, kColor), 1, Arg(kPrimary, kColor)) is 0x02010103.
uint32_t Word(int scale, uint32_t arg0, uint32_t operation, uint32_t arg1)
{
    return (uint32_t(scale) << 24) | (arg0 << 16) | (operation << 8) | arg1;
}
// Interpolation: bit 15 set, the third argument in bits 8-12.
uint32_t Lerp(int source2, int operand2)
{
    // Returns an operation byte that Word shifts left by 8, so 0x80 becomes bit 15; Lerp(kConst,
    // kColor) is 0x82.
    return 0x80u | uint32_t(source2) | (uint32_t(operand2) << 2);
}
enum
{
    // Argument sources; the tests expect these four to reach GL as previous, texture, constant and
    // primary colour.
    kPrev = 0,
    kTex = 1,
    kConst = 2,
    kPrimary = 3
};
enum
{
    // Operands; in a colour word kColor and kOneMinusColor reach GL as 0x0300 and 0x0301
    // (GL_SRC_COLOR and GL_ONE_MINUS_SRC_COLOR), while an alpha word must turn them into the alpha
    // forms.
    kColor = 0,
    kAlphaOp = 1,
    kOneMinusColor = 2,
    kOneMinusAlpha = 3
};

// Only the two words are set; every other field keeps what a default-constructed TextureStage
// holds.
Shivra::TextureStage Stage(uint32_t color, uint32_t alpha)
{
    Shivra::TextureStage stage;
    stage.colorCombiner = color;
    stage.alphaCombiner = alpha;
    return stage;
}

class CombinerTest : public GLES1Test
{
protected:
    TextureCombinersHandle* Create(std::vector<Shivra::TextureStage>& stages)
    {
        TextureCombinersHandle* handle =
            Device().CreateTextureCombiners(int(stages.size()), stages.data(), nullptr, false, false);
        if (handle)
            m_Handles.push_back(handle);
        return handle;
    }
    void TearDown() override
    {
        for (TextureCombinersHandle*& h : m_Handles)
            Device().DeleteTextureCombiners(h);
        // Cleared before the base teardown so a test that leaves the vertex-lit loop flag on
        // cannot change caching in the next test.
        SetInsideVertexLitLoop(false);
        GLES1Test::TearDown();
    }
    int EnvInt(int unit, Enum name)
    {
        // -1 remains if the query writes nothing, and it matches no enum or scale a test expects.
        int value = -1;
        GL1().ActiveTexture(kTexture0 + unit);
        GL1().GetTexEnviv(kTextureEnv, name, &value);
        // Returns to unit 0, not to the unit that was active before, so later device calls and
        // reads see unit 0 active.
        GL1().ActiveTexture(kTexture0);
        return value;
    }
    float EnvFloat(int unit, Enum name)
    {
        float value = -1;
        GL1().ActiveTexture(kTexture0 + unit);
        GL1().GetTexEnvfv(kTextureEnv, name, &value);
        GL1().ActiveTexture(kTexture0);
        return value;
    }
    bool UnitEnabled(int unit)
    {
        GL1().ActiveTexture(kTexture0 + unit);
        const bool on = IsEnabled(kTexture2D);
        GL1().ActiveTexture(kTexture0);
        return on;
    }
    std::vector<TextureCombinersHandle*> m_Handles;
};
}

TEST_F(CombinerTest, RefusesMoreStagesThanUnitsAndBadInterpolation)
{
    // One stage more than gGraphicsCaps.maxTextureUnits must yield a null handle, not a truncated
    // set.
    std::vector<Shivra::TextureStage> tooMany(size_t(gGraphicsCaps.maxTextureUnits) + 1);
    EXPECT_EQ(nullptr, Create(tooMany));
    // The extra 0x20 sets bit 5 of the interpolation byte: Lerp(kConst, kAlphaOp) | 0x20 is 0xA6,
    // whose operand field (bits 2-6) reads 9, outside the four known operands.
    std::vector<Shivra::TextureStage> badLerp = {Stage(Word(1, Arg(kTex, kColor), Lerp(kConst, kAlphaOp) | 0x20, Arg(kPrev, kColor)),
                                                       Word(1, Arg(kTex, kAlphaOp), 0, 0))};
    EXPECT_EQ(nullptr, Create(badLerp));
    // A default stage must still be accepted, so the two refusals above come from their content.
    std::vector<Shivra::TextureStage> fine(1);
    EXPECT_NE(nullptr, Create(fine));
}

TEST_F(CombinerTest, WordsReachTheTextureEnvironment)
{
    struct Case
    {
        const char* name;
        uint32_t color;
        Enum combine, src0, operand0, src1, operand1, src2, operand2;
        float scale;
    };
    // Operation codes used: 0 replace, 1 modulate, 2 add, 3 add signed, 4 subtract; a zero src1 or
    // src2 marks an argument the case does not check.
    const Case cases[] = {
        {"replace texture", Word(1, Arg(kTex, kColor), 0, 0), kReplace, kTexture, 0x0300, 0, 0, 0, 0, 1.0f},
        {"modulate primary x2", Word(2, Arg(kTex, kColor), 1, Arg(kPrimary, kColor)), kModulate, kTexture, 0x0300,
         kPrimaryColor, 0x0300, 0, 0, 2.0f},
        {"add previous x4", Word(4, Arg(kTex, kOneMinusColor), 2, Arg(kPrev, kAlphaOp)), kAdd, kTexture, 0x0301, kPrevious,
         kSrcAlpha, 0, 0, 4.0f},
        {"add signed", Word(1, Arg(kConst, kColor), 3, Arg(kPrev, kOneMinusAlpha)), kAddSigned, kConstant, 0x0300,
         kPrevious, kOneMinusSrcAlpha, 0, 0, 1.0f},
        {"subtract", Word(1, Arg(kTex, kColor), 4, Arg(kPrimary, kColor)), kSubtract, kTexture, 0x0300, kPrimaryColor,
         0x0300, 0, 0, 1.0f},
        // The third argument of an interpolation always takes an alpha operand.
        {"lerp by constant", Word(1, Arg(kTex, kColor), Lerp(kConst, kColor), Arg(kPrev, kColor)), kInterpolate, kTexture,
         0x0300, kPrevious, 0x0300, kConstant, kSrcAlpha, 1.0f},
        // Scale 0 would be a GL error that keeps the previous scale: it is sent as 1.
        {"scale 0", Word(0, Arg(kTex, kColor), 1, Arg(kPrev, kColor)), kModulate, kTexture, 0x0300, kPrevious, 0x0300, 0,
         0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A scale of 4 first, so a following scale 0 shows it does not keep the old one.
        std::vector<Shivra::TextureStage> before = {Stage(Word(4, Arg(kTex, kColor), 1, Arg(kPrev, kColor)), Word(1, Arg(kTex, kAlphaOp), 0, 0))};
        // The scale-4 set is applied before every case, so the scale-0 case reads back 1 rather
        // than a kept 4.
        Device().SetTextureCombiners(Create(before), nullptr);
        std::vector<Shivra::TextureStage> stages = {Stage(c.color, Word(1, Arg(kTex, kAlphaOp), 0, 0))};
        Device().SetTextureCombiners(Create(stages), nullptr);
        DrainErrors();
        EXPECT_EQ(int(kCombine), EnvInt(0, kTextureEnvMode));
        EXPECT_EQ(int(c.combine), EnvInt(0, kCombineRGB));
        EXPECT_EQ(int(c.src0), EnvInt(0, kSrc0RGB));
        EXPECT_EQ(int(c.operand0), EnvInt(0, kOperand0RGB));
        if (c.src1)
        {
            EXPECT_EQ(int(c.src1), EnvInt(0, kSrc1RGB));
            EXPECT_EQ(int(c.operand1), EnvInt(0, kOperand1RGB));
        }
        if (c.src2)
        {
            EXPECT_EQ(int(c.src2), EnvInt(0, kSrc2RGB));
            EXPECT_EQ(int(c.operand2), EnvInt(0, kOperand2RGB));
        }
        EXPECT_FLOAT_EQ(c.scale, EnvFloat(0, kRGBScale));
        EXPECT_EQ(HostGL::kNoError, GL().GetError());
    }
}

TEST_F(CombinerTest, AlphaWordTakesAlphaOperandsAndScale)
{
    std::vector<Shivra::TextureStage> stages = {
        Stage(Word(1, Arg(kTex, kColor), 0, 0), Word(2, Arg(kTex, kColor), 1, Arg(kPrimary, kOneMinusColor)))};
    Device().SetTextureCombiners(Create(stages), nullptr);
    EXPECT_EQ(int(kModulate), EnvInt(0, kCombineAlpha));
    EXPECT_EQ(int(kTexture), EnvInt(0, kSrc0Alpha));
    EXPECT_EQ(int(kSrcAlpha), EnvInt(0, kOperand0Alpha));
    EXPECT_EQ(int(kPrimaryColor), EnvInt(0, kSrc1Alpha));
    EXPECT_EQ(int(kOneMinusSrcAlpha), EnvInt(0, kOperand1Alpha));
    EXPECT_FLOAT_EQ(2.0f, EnvFloat(0, kAlphaScale));
}

TEST_F(CombinerTest, FewerStagesDisableTheUnitsBehindThem)
{
    if (gGraphicsCaps.maxTextureUnits < 3)
        GTEST_SKIP() << "needs three texture units";
    // Default stages are enough here: the test only needs units 1 and 2 enabled by the three-stage
    // set and disabled by the one-stage set.
    std::vector<Shivra::TextureStage> three(3), one(1);
    Device().SetTextureCombiners(Create(three), nullptr);
    EXPECT_TRUE(UnitEnabled(1));
    EXPECT_TRUE(UnitEnabled(2));
    Device().SetTextureCombiners(Create(one), nullptr);
    EXPECT_TRUE(UnitEnabled(0));
    EXPECT_FALSE(UnitEnabled(1));
    EXPECT_FALSE(UnitEnabled(2));
    EXPECT_EQ(int(kTexture0), GetInt(kActiveTexture));
}

// The dot product's colour word leaves GL's alpha combiner as it was; the alpha word is sent by
// the next setting of that unit that is not a dot product, even when the word did not change.
TEST_F(CombinerTest, DotProductStageSendsItsAlphaWordLater)
{
    const uint32_t replaceAlpha = Word(1, Arg(kTex, kAlphaOp), 0, 0);
    const uint32_t modulateAlpha = Word(1, Arg(kTex, kAlphaOp), 1, Arg(kPrimary, kAlphaOp));
    std::vector<Shivra::TextureStage> first = {Stage(Word(1, Arg(kTex, kColor), 0, 0), replaceAlpha)};
    // Operation 6 is the dot product. The next set keeps modulateAlpha unchanged, so the device
    // must remember that the word never reached GL rather than compare words alone.
    std::vector<Shivra::TextureStage> dot = {Stage(Word(1, Arg(kTex, kColor), 6, Arg(kPrimary, kColor)), modulateAlpha)};
    std::vector<Shivra::TextureStage> after = {Stage(Word(1, Arg(kTex, kColor), 1, Arg(kPrimary, kColor)), modulateAlpha)};
    Device().SetTextureCombiners(Create(first), nullptr);
    Device().SetTextureCombiners(Create(dot), nullptr);
    EXPECT_EQ(int(kDot3RGB), EnvInt(0, kCombineRGB));
    // Still replace from the first set, because the dot product's modulate alpha has not been
    // sent.
    EXPECT_EQ(int(kReplace), EnvInt(0, kCombineAlpha));
    Device().SetTextureCombiners(Create(after), nullptr);
    EXPECT_EQ(int(kModulate), EnvInt(0, kCombineRGB));
    EXPECT_EQ(int(kModulate), EnvInt(0, kCombineAlpha));
}

TEST_F(CombinerTest, RenderLoopCachingSkipsARepeatedSetAndStore)
{
    std::vector<Shivra::TextureStage> stages(1);
    TextureCombinersHandle* handle = Create(stages);
    Device().SetTextureCombiners(handle, nullptr);
    // Redundant texture binds and glTexEnvi calls are sampled before the repeated sets.
    const int redundantBefore = Device().GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds];
    const int texEnvBefore = Counts().texEnvi;
    SetInsideVertexLitLoop(true);
    // The same handle inside the vertex-lit loop must leave the redundant counter where it was.
    Device().SetTextureCombiners(handle, nullptr);
    EXPECT_EQ(redundantBefore, Device().GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds]);
    SetInsideVertexLitLoop(false);
    // Outside the loop the set is applied again, but unchanged words send nothing.
    Device().SetTextureCombiners(handle, nullptr);
    EXPECT_EQ(redundantBefore + 1, Device().GetFrameStats().stateChanges.values[GfxDeviceStats::kStatRedundantTextureBinds]);
    EXPECT_EQ(texEnvBefore, Counts().texEnvi);
}

TEST_F(CombinerTest, ConstantColourReachesTheUnit)
{
    Shivra::TextureStage stage = Stage(Word(1, Arg(kConst, kColor), 1, Arg(kTex, kColor)), Word(1, Arg(kConst, kAlphaOp), 0, 0));
    stage.hasConstantColor = true;
    stage.constantColor = TexEnvColor(0.25f, 0.5f, 0.75f, 1.0f);
    std::vector<Shivra::TextureStage> stages = {stage};
    Device().SetTextureCombiners(Create(stages), nullptr);
    float color[4] = {};
    // Reads without selecting a unit, so it relies on unit 0 being active after
    // SetTextureCombiners.
    GL1().GetTexEnvfv(kTextureEnv, kTextureEnvColor, color);
    EXPECT_FLOAT_EQ(0.25f, color[0]);
    EXPECT_FLOAT_EQ(0.5f, color[1]);
    EXPECT_FLOAT_EQ(0.75f, color[2]);
    EXPECT_FLOAT_EQ(1.0f, color[3]);
    EXPECT_EQ(int(kConstant), EnvInt(0, kSrc0RGB));
}

// While a unit holds a texture of only opaque white texels, a product of the texture and another
// argument reaches GL as that argument alone (GL then samples nothing); any other form, another
// texture, or texels written since give GL the stage as asked.
TEST_F(CombinerTest, AWhiteTextureLeavesProductsWithoutTheTexture)
{
    const TextureID white = Device().CreateTextureID(), grey = Device().CreateTextureID();
    // 4x4 RGBA32 is 16 texels of 4 bytes; 0xFF throughout gives opaque white texels, while 0x80
    // gives a texture that is not white.
    const std::vector<uint8_t> whiteTexels(16 * 4, 0xFF), greyTexels(16 * 4, 0x80);
    Device().UploadTexture2D(white, kTexDim2D, whiteTexels.data(), 4, 4, kTexFormatRGBA32, 1, 0, 0);
    Device().SetTextureParams(white, kTexDim2D, kTexFilterBilinear, kTexWrapRepeat, 1, false);
    Device().UploadTexture2D(grey, kTexDim2D, greyTexels.data(), 4, 4, kTexFormatRGBA32, 1, 0, 0);
    Device().SetTextureParams(grey, kTexDim2D, kTexFilterBilinear, kTexWrapRepeat, 1, false);
    struct Case
    {
        const char* name;
        uint32_t color;
        Enum combine, src0;  // what GL holds with the white texture bound
    };
    const Case cases[] = {
        {"texture times primary", Word(2, Arg(kTex, kColor), 1, Arg(kPrimary, kColor)), kReplace, kPrimaryColor},
        {"constant times texture alpha", Word(1, Arg(kConst, kColor), 1, Arg(kTex, kAlphaOp)), kReplace, kConstant},
        {"one minus the texture", Word(1, Arg(kTex, kOneMinusColor), 1, Arg(kPrimary, kColor)), kModulate, kTexture},
        {"texture plus primary", Word(1, Arg(kTex, kColor), 2, Arg(kPrimary, kColor)), kAdd, kTexture},
        {"lerp by the texture", Word(1, Arg(kConst, kColor), Lerp(kTex, kAlphaOp), Arg(kPrev, kColor)), kInterpolate,
         kConstant},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Texture alpha times constant alpha; with white bound it must collapse to a replace of
        // the constant, checked in every case.
        const uint32_t alpha = Word(1, Arg(kTex, kAlphaOp), 1, Arg(kConst, kAlphaOp));
        std::vector<Shivra::TextureStage> stages = {Stage(c.color, alpha)};
        Device().SetTextureCombiners(Create(stages), nullptr);
        Device().SetTexture(0, white, kTexDim2D);
        EXPECT_EQ(int(c.combine), EnvInt(0, kCombineRGB));
        EXPECT_EQ(int(c.src0), EnvInt(0, kSrc0RGB));
        // The word's scale survives when the texture argument is dropped, for example 2 for
        // texture times primary.
        EXPECT_FLOAT_EQ(float(c.color >> 24), EnvFloat(0, kRGBScale));
        EXPECT_EQ(int(kReplace), EnvInt(0, kCombineAlpha));
        EXPECT_EQ(int(kConstant), EnvInt(0, kSrc0Alpha));

        // Another texture gets the stage as asked, and the white one takes it away again.
        Device().SetTexture(0, grey, kTexDim2D);
        // With grey bound the word's own operation 1 applies, so cases that read replace under
        // white read back modulate.
        EXPECT_EQ(c.combine == kReplace ? int(kModulate) : int(c.combine), EnvInt(0, kCombineRGB));
        EXPECT_EQ(int(kModulate), EnvInt(0, kCombineAlpha));
        EXPECT_EQ(int(kTexture), EnvInt(0, kSrc0Alpha));
        Device().SetTexture(0, white, kTexDim2D);
        EXPECT_EQ(int(c.combine), EnvInt(0, kCombineRGB));
    }

    // Texels written into the bound white texture bring the texture argument back at once.
    const std::vector<uint8_t> red = {0xFF, 0, 0, 0xFF};
    // One red texel at (0,0) of level 0 makes the texture no longer all white while it stays bound
    // on unit 0.
    Device().UploadTextureSubData2D(white, red.data(), 0, 0, 0, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(int(kModulate), EnvInt(0, kCombineAlpha));
    EXPECT_EQ(int(kTexture), EnvInt(0, kSrc0Alpha));
    EXPECT_EQ(HostGL::kNoError, GL().GetError());
    Device().DeleteTexture(white);
    Device().DeleteTexture(grey);
}
