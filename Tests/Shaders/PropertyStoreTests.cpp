/*
 * Exercises PropertyStore and TexEnv against the test device and against FakeTexture, whose users
 * list records the environments that point at it. Lookups go from the store to the global store
 * and then to a default, while built-in IDs read the device's parameter tables by kind. Setting a
 * texture keeps the _ST and _TexelSize vectors in step, and copying or destroying a store keeps
 * the users list right. TexEnv placement builds a texture matrix that PrepareApply and
 * ApplyToDevice turn into device calls.
 */
#include <cmath>

#include "Tests/Shaders/ShaderTestEnvironment.h"
#include "Tests/Support/LogCapture.h"

using Shivra::PropertyStore;

namespace
{
// A texture as the environments see it: its own users list and size.
struct FakeTexture
{
    TexEnvUserList users;
    TexEnvTextureInfo info;
    // Texel size is the reciprocal of the size, so 64 by 32 gives (1/64, 1/32). The info points at
    // this struct's own users list, so a FakeTexture must outlive every store that holds it.
    FakeTexture(TextureID id, int dimension, int width = 64, int height = 32)
    {
        info.textureID = id;
        info.dimension = dimension;
        info.width = width;
        info.height = height;
        info.texelSizeX = 1.0f / width;
        info.texelSizeY = 1.0f / height;
        info.users = &users;
    }
};
}

class PropertyStoreTest : public ShaderRuntimeTest
{
};

TEST_F(PropertyStoreTest, LookupsWalkStoreThenGlobalThenDefault)
{
    PropertyStore store;
    const int mine = Name("_Mine"), global = Name("_Global"), missing = Name("_Missing");
    store.SetFloat(mine, 2);
    store.SetVector(mine, Vector4f(1, 2, 3, 4));
    Shivra::GetGlobalProperties().SetFloat(global, 3);
    // _Mine is also set globally, to 9, to show that the store's own 2 wins.
    Shivra::GetGlobalProperties().SetFloat(mine, 9);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    Shivra::GetGlobalProperties().SetMatrix(global, scale);

    EXPECT_EQ(Shivra::GetFloatProperty(&store, mine), 2);
    EXPECT_EQ(Shivra::GetFloatProperty(&store, global), 3);
    // A name set nowhere, or ID -1, falls through to zero, and so does a null store.
    EXPECT_EQ(Shivra::GetFloatProperty(&store, missing), 0);
    EXPECT_EQ(Shivra::GetFloatProperty(&store, -1), 0);
    EXPECT_EQ(Shivra::GetVectorProperty(&store, mine), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Shivra::GetVectorProperty(nullptr, missing), Vector4f());
    EXPECT_EQ(Shivra::GetMatrixProperty(&store, global), scale);
    EXPECT_EQ(Shivra::GetMatrixProperty(&store, missing), Matrix4x4f());
}

TEST_F(PropertyStoreTest, BuiltinIDsReadTheDeviceTablesOfTheirOwnKindOnly)
{
    // Slot 48 of the device's vector table is where the built-in _Time reads from.
    float* time = device->GetBuiltinParamValues().vectors[48];
    time[0] = 5;
    time[1] = 6;
    const int timeID = Name("_Time");
    EXPECT_EQ(Shivra::GetFloatProperty(nullptr, timeID), 5) << "a float read by a vector name takes x";
    EXPECT_EQ(Shivra::GetVectorProperty(nullptr, timeID).y, 6);
    // A vector ID used as a matrix or texture must not index those smaller tables.
    const int farVector = Name("glstate_light3_attenuation");  // slot 15 of the vectors
    EXPECT_EQ(Shivra::GetMatrixProperty(nullptr, farVector), Matrix4x4f());
    EXPECT_EQ(&Shivra::GetTexEnvProperty(nullptr, farVector, kTexDim2D), &Shivra::GetDefaultTexEnv(kTexDim2D));
    // Asking for the texture dimension of a vector ID reports -1.
    int dim = 0, texGen = 0;
    Shivra::GetTexDimAndTexGen(nullptr, farVector, dim, texGen);
    EXPECT_EQ(dim, -1);
    // _World2Shadow is a built-in of another kind, so a vector read gives zero.
    EXPECT_EQ(Shivra::GetVectorProperty(nullptr, Name("_World2Shadow")), Vector4f());
}

TEST_F(PropertyStoreTest, SettingATextureCreatesAndResetsItsPlacementVectors)
{
    PropertyStore store;
    const int tex = Name("_MainTex");
    const int st = Name("_MainTex_ST"), texel = Name("_MainTex_TexelSize");
    store.SetVector(st, Vector4f(3, 3, 0.5f, 0.5f));  // as a shader's default would
    // Creating the texture property adds _TexelSize at (1, 1, 1, 1).
    store.GetOrCreateTextureProperty(tex);
    EXPECT_EQ(*store.FindVector(st), Vector4f(3, 3, 0.5f, 0.5f)) << "an existing _ST keeps its value";
    EXPECT_EQ(*store.FindVector(texel), Vector4f(1, 1, 1, 1));

    FakeTexture texture(7, kTexDim2D, 64, 32);
    // uvScaleX 0.5 becomes the _ST x and the offset is reset, giving (0.5, 1, 0, 0). The texel
    // size becomes (1/64, 1/32, 64, 32).
    texture.info.uvScaleX = 0.5f;
    store.SetTexture(tex, &texture.info);
    EXPECT_EQ(*store.FindVector(st), Vector4f(0.5f, 1, 0, 0));
    EXPECT_EQ(*store.FindVector(texel), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    EXPECT_EQ(texture.users.size_slow(), 1u);

    // Clearing the texture returns both vectors to their neutral values.
    store.SetTexture(tex, nullptr);
    EXPECT_EQ(*store.FindVector(st), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(*store.FindVector(texel), Vector4f(1, 1, 1, 1));
}

TEST_F(PropertyStoreTest, WrongDimensionIsAssignedLoggedAndSkippedByLookups)
{
    TestSupport::LogCapture log;
    PropertyStore store;
    const int tex = Name("_Cube"), fallbackName = Name("_FallbackTex");
    // A cube property given a 2D texture logs exactly one error.
    store.AddTextureProperty(tex, new TexEnv(kTexDimCUBE, 0, "_FallbackTex", ""));
    FakeTexture flat(3, kTexDim2D);
    store.SetTexture(tex, &flat.info);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match");
    EXPECT_EQ(store.FindTexEnv(tex)->GetBoundTextureID(), 3) << "the assignment stays";

    // Asked for a cube map: the property's own texture is 2D, so its default texture is tried,
    // then the global store, then the default environment of the dimension.
    EXPECT_EQ(&Shivra::GetTexEnvProperty(&store, tex, kTexDimCUBE), &Shivra::GetDefaultTexEnv(kTexDimCUBE));
    FakeTexture cube(9, kTexDimCUBE);
    // Once the global store holds a cube under the default name _FallbackTex, the cube lookup
    // finds it. Asking for any dimension still takes the property's own 2D texture, ID 3.
    Shivra::GetGlobalProperties().SetTexture(fallbackName, &cube.info);
    EXPECT_EQ(Shivra::GetTexEnvProperty(&store, tex, kTexDimCUBE).GetBoundTextureID(), 9);
    EXPECT_EQ(Shivra::GetTexEnvProperty(&store, tex, kTexDimAny).GetBoundTextureID(), 3);
}

TEST_F(PropertyStoreTest, CopiesOwnTheirEnvironmentsAndVectors)
{
    PropertyStore source;
    const int tex = Name("_MainTex"), color = Name("_Color"), st = Name("_MainTex_ST");
    FakeTexture texture(4, kTexDim2D);
    source.SetVector(color, Vector4f(1, 0, 0, 1));
    // Scale (2, 2) and offset (0.25, 0) give the _ST vector (2, 2, 0.25, 0).
    source.SetTextureWithPlacement(tex, &texture.info, 2, 2, 0.25f, 0, 0, 0, 0);

    PropertyStore copy;
    copy.CopyFrom(source);
    EXPECT_EQ(texture.users.size_slow(), 2u) << "the copy joins the texture's users";
    EXPECT_EQ(*copy.FindVector(st), Vector4f(2, 2, 0.25f, 0));
    copy.SetVector(color, Vector4f(0, 1, 0, 1));
    // Component 2 is the x offset: the copy's becomes 0.75, while the source keeps its 0.25.
    copy.SetTextureScaleOffsetComponent(tex, 2, 0.75f);
    EXPECT_EQ(*source.FindVector(color), Vector4f(1, 0, 0, 1));
    EXPECT_EQ(*source.FindVector(st), Vector4f(2, 2, 0.25f, 0));
    EXPECT_EQ(copy.FindVector(st)->z, 0.75f);
    EXPECT_NE(source.FindTexEnv(tex), copy.FindTexEnv(tex));
    EXPECT_EQ(source.FindTexEnv(tex)->GetOffset()[0], 0.25f);
}

TEST_F(PropertyStoreTest, DestroyedStoresLeaveTheTextureUsersList)
{
    FakeTexture texture(4, kTexDim2D);
    {
        PropertyStore store;
        store.SetTexture(Name("_MainTex"), &texture.info);
        EXPECT_FALSE(texture.users.empty());
    }
    // The store's destruction unlinks its environment, leaving the list empty and consistent.
    EXPECT_TRUE(texture.users.empty());
    EXPECT_TRUE(texture.users.IsConsistent());
}

class TexEnvTest : public ShaderRuntimeTest
{
};

TEST_F(TexEnvTest, PlacementBuildsTheTextureMatrix)
{
    TexEnv env;
    env.SetOffset(0.5f, 0);
    env.SetScale(2, 2);
    const float* m = env.GetMatrix().matrix.m_Data;
    // Scale sits on the diagonal, at elements 0 and 5, and the offset in elements 12 and 13.
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[5], 2);
    EXPECT_EQ(m[12], 0.5f);
    EXPECT_EQ(m[13], 0);
    EXPECT_FALSE(env.IsIdentity());

    TexEnv rotated;
    // A 90-degree turn about the pivot (0.5, 0.5) leaves the pivot in place and moves (1, 0.5) to
    // (0.5, 0).
    rotated.SetPivot(0.5f, 0.5f);
    rotated.SetRotation(90);
    const Matrix4x4f& r = rotated.GetMatrix().matrix;
    const Vector3f pivot = r.MultiplyPoint3(Vector3f(0.5f, 0.5f, 0));
    const Vector3f edge = r.MultiplyPoint3(Vector3f(1, 0.5f, 0));
    EXPECT_NEAR(pivot.x, 0.5f, 1e-6f);
    EXPECT_NEAR(pivot.y, 0.5f, 1e-6f);
    EXPECT_NEAR(edge.x, 0.5f, 1e-6f);
    EXPECT_NEAR(edge.y, 0.0f, 1e-6f);

    TexEnv tiny;
    tiny.SetOffset(1e-7f, 0);
    tiny.SetScale(1 + 1e-7f, 1);
    EXPECT_TRUE(tiny.IsIdentity()) << "neutral placement within 1e-6 keeps the identity flag";
}

TEST_F(TexEnvTest, PreparedUnitsCarryUVScaleDefaultsAndSkipTransformsPastUnit7)
{
    // The lookup returns 100 plus the dimension asked for, so the ID read back shows which
    // dimension PrepareApply looked up. It is reset at the end so that later tests are unaffected.
    TexEnv::SetDefaultTextureLookup([](int dimension) { return TextureID(100 + dimension); });
    TexEnv empty;  // no texture, declared "any", no default name
    TextureUnitSetup setup;
    empty.PrepareApply(Name("_X"), nullptr, setup);
    EXPECT_EQ(setup.textureID, 105);
    EXPECT_EQ(setup.GetDimension(), kTexDim2D);
    EXPECT_TRUE(setup.IsIdentity());

    TexEnvUserList users;
    TexEnvTextureInfo half;
    half.textureID = 8;
    half.uvScaleX = 0.5f;
    half.users = &users;
    TexEnv scaled;
    scaled.SetTexture(8, kTexDim2D, &half, nullptr);
    scaled.SetScale(2, 4);
    scaled.PrepareApply(Name("_Y"), nullptr, setup);
    // uvScaleX 0.5 times scale 2 gives 1 at element 0, while element 5 stays at the scale of 4.
    EXPECT_EQ(setup.matrix[0], 1.0f);
    EXPECT_EQ(setup.matrix[5], 4.0f);
    EXPECT_FALSE(setup.IsIdentity());

    device->calls.clear();
    // Unit 8 gets only texture and bias calls, while unit 7 also gets a SetTextureTransform; units
    // above 7 get no transform.
    TexEnv::ApplyToDevice(8, setup);
    TexEnv::ApplyToDevice(7, setup);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"SetTexture 8 8 2", "SetTextureBias 8 0", "SetTexture 7 8 2",
                                                       "SetTextureTransform 7 2 0 0 1 4 0 0", "SetTextureBias 7 0"}));
    TexEnv::SetDefaultTextureLookup(nullptr);
}
