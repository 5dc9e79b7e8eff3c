// Property look-ups run for every pass applied: a material store's vector and texture look-ups
// against a bare std::map find over the same contents, and interning a known name against a
// std::map<std::string, int> find.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/properties.h"

namespace
{
// Twelve names: the first six are stored as vectors, the next four as floats, and the last two as
// textures.
const char* const kNames[] = {"_Color", "_SpecColor", "_Emission", "_ReflectColor", "_TintColor", "_Shininess",
                               "_Cutoff", "_Parallax", "_InvFade", "_Glossiness", "_MainTex", "_BumpMap"};

// Fills a property store, then copies its vectors and textures into std::maps keyed by the same
// interned ids, so both sides search identical contents.
struct MaterialLike
{
    // The texture info points its users at this list; as a member, it lives as long as the
    // material.
    TexEnvUserList users;
    Shivra::PropertyStore store;
    std::map<int, Vector4f> vectors;
    std::map<int, TexEnv*> textures;
    int vectorName, textureName;

    MaterialLike()
    {
        for (int i = 0; i < 6; ++i)
            store.SetVector(InternShaderPropertyName(kNames[i]), Vector4f(float(i), 1, 1, 1));
        for (int i = 6; i < 10; ++i)
            store.SetFloat(InternShaderPropertyName(kNames[i]), float(i));
        // Materials that draw have their textures assigned.
        TexEnvTextureInfo texture;
        texture.textureID = 5;
        texture.users = &users;
        store.SetTexture(InternShaderPropertyName("_MainTex"), &texture);
        store.SetTexture(InternShaderPropertyName("_BumpMap"), &texture);
        vectors = store.GetVectors();
        // Keeps only each texture entry's texEnv pointer, which is what the store's texture
        // look-up returns by reference.
        for (const auto& entry : store.GetTextures())
            textures[entry.first] = entry.second.texEnv;
        // The keys searched: one of the six vectors and one of the two textures, both present.
        vectorName = InternShaderPropertyName("_ReflectColor");
        textureName = InternShaderPropertyName("_MainTex");
    }
};
}

static void BM_GetVectorProperty(benchmark::State& state)
{
    MaterialLike material;
    for (auto _ : state)
        benchmark::DoNotOptimize(Shivra::GetVectorProperty(&material.store, material.vectorName));
}
BENCHMARK(BM_GetVectorProperty);

static void BM_GetVectorProperty_StdMap(benchmark::State& state)
{
    MaterialLike material;
    for (auto _ : state)
    {
        auto found = material.vectors.find(material.vectorName);
        // On a miss this yields a default vector, giving the std::map side the same result shape
        // as the store look-up.
        benchmark::DoNotOptimize(found != material.vectors.end() ? found->second : Vector4f());
    }
}
BENCHMARK(BM_GetVectorProperty_StdMap);

static void BM_GetTexEnvProperty(benchmark::State& state)
{
    MaterialLike material;
    for (auto _ : state)
        benchmark::DoNotOptimize(&Shivra::GetTexEnvProperty(&material.store, material.textureName, kTexDimAny));
}
BENCHMARK(BM_GetTexEnvProperty);

static void BM_GetTexEnvProperty_StdMap(benchmark::State& state)
{
    MaterialLike material;
    for (auto _ : state)
    {
        auto found = material.textures.find(material.textureName);
        benchmark::DoNotOptimize(found != material.textures.end() ? found->second : nullptr);
    }
}
BENCHMARK(BM_GetTexEnvProperty_StdMap);

static void BM_FastPropertyNameInit(benchmark::State& state)
{
    // Interns all twelve names before the timing starts, so Init finds an existing entry instead
    // of adding one.
    for (const char* name : kNames)
        InternShaderPropertyName(name);
    for (auto _ : state)
    {
        FastPropertyName name;
        name.Init("_Shininess");
        benchmark::DoNotOptimize(name.index);
    }
}
BENCHMARK(BM_FastPropertyNameInit);

static void BM_FastPropertyNameInit_StdMap(benchmark::State& state)
{
    // The same twelve names, numbered 0 to 11; find on a string literal builds a temporary
    // std::string on each call.
    std::map<std::string, int> names;
    int next = 0;
    for (const char* name : kNames)
        names.emplace(name, next++);
    for (auto _ : state)
    {
        auto found = names.find("_Shininess");
        // No end check is made, because _Shininess was inserted above.
        benchmark::DoNotOptimize(found->second);
    }
}
BENCHMARK(BM_FastPropertyNameInit_StdMap);
