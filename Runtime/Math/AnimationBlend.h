#pragma once
// Numeric helpers of the animation system: per-state blend weights from layered states, the
// string hash of curve bindings and a guarded reciprocal.
#include <cstdint>
#include <cstring>
#include <memory>

// 1/x for x above 0.0001, else 0: sums that are (nearly) zero scale everything to zero instead of
// blowing up.
inline float GuardedReciprocal(float x)
{
    return x > 0.0001f ? 1.0f / x : 0.0f;
}

// The hash of the ELF symbol table, characters taken as signed bytes. Stored binding hashes depend on
// this exact function.
inline uint32_t HashString(const char* s)
{
    uint32_t h = 0;
    for (; *s != '\0'; ++s)
    {
        const uint32_t t = h * 16u + (uint32_t)(int32_t)(signed char)*s;
        const uint32_t g = t & 0xF0000000u;
        h = t ^ g ^ (g >> 24);
    }
    return h;
}

// Hash of a curve binding key. 0 and 1 mark the binding table's empty and deleted keys, so a real
// key never hashes to them.
inline uint32_t CalculateCurveBindingHash(const char* path, int32_t classID, const char* attribute)
{
    const uint32_t h = HashString(path) ^ HashString(attribute) ^ (uint32_t)classID;
    return h <= 1u ? 2u : h;
}

// Playback position of a state as a fraction of its clip; a clip of length 0 gives 0.
inline float NormalizedTime(double time, float clipLength)
{
    return clipLength != 0.0f ? (float)(time / clipLength) : 0.0f;
}
inline float NormalizedSpeed(float speed, float clipLength)
{
    return clipLength != 0.0f ? speed / clipLength : 0.0f;
}

// Enabled bit j of a 32-bit mask; states past the mask's width are not enabled.
inline bool BlendMaskBit(uint32_t mask, int j)
{
    return j >= 0 && j < 32 && (mask & (1u << j)) != 0;
}

namespace BlendDetail
{
// count elements on the stack while they take under 2000 bytes, else on the heap.
template <class T>
class Scratch
{
public:
    explicit Scratch(int count)
    {
        if ((size_t)count * sizeof(T) < sizeof(m_Stack))
            m_Data = m_Stack;
        else
        {
            m_Heap.reset(new T[count]);
            m_Data = m_Heap.get();
        }
    }
    T& operator[](int i) { return m_Data[i]; }

private:
    T m_Stack[2000 / sizeof(T)];
    std::unique_ptr<T[]> m_Heap;
    T* m_Data;
};
}

// Blend weights of count states sorted by the state order (higher layer first). layerOf(j) and
// weightOf(j) read state j; counts(j) tells whether it takes part (disabled states end at 0).
// Higher layers take weight first: each layer gets what the layers above left, shared in
// proportion to its states' weights (a layer whose weights sum to 1 or more leaves nothing below),
// and the results are scaled to sum to 1 (all 0 when nothing has weight).
template <class LayerOf, class WeightOf, class Counts>
void CalculateLayeredBlendWeights(int count, LayerOf layerOf, WeightOf weightOf, Counts counts, float* outWeights)
{
    if (count <= 0)
        return;

    BlendDetail::Scratch<int> slotOf(count);
    BlendDetail::Scratch<float> slotSum(count);
    for (int j = 0; j < count; ++j)
        slotSum[j] = 0.0f;

    // A new slot starts where a counted state's layer differs from the last counted state's layer.
    // States that do not count are skipped for that comparison, so a disabled state between two
    // states of one layer does not split the layer, nor merge a lower layer into a higher one.
    int slot = 0;
    bool anyCounted = false;
    int runningLayer = 0;
    for (int j = 0; j < count; ++j)
    {
        if (counts(j))
        {
            const int layer = layerOf(j);
            if (anyCounted && layer != runningLayer)
                ++slot;
            anyCounted = true;
            runningLayer = layer;
            const float weight = weightOf(j);
            slotSum[slot] += weight;
            slotOf[j] = slot;
            outWeights[j] = weight;
        }
        else
        {
            slotOf[j] = 0;
            outWeights[j] = 0.0f;
        }
    }

    const int slotCount = slot + 1;
    BlendDetail::Scratch<float> factor(slotCount);
    float remaining = 1.0f;
    for (int s = 0; s < slotCount; ++s)
    {
        const float sum = slotSum[s];
        factor[s] = remaining * GuardedReciprocal(sum > 1.0f ? sum : 1.0f);
        remaining = remaining - remaining * sum;
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }

    float total = 0.0f;
    for (int j = 0; j < count; ++j)
    {
        outWeights[j] *= factor[slotOf[j]];
        total += outWeights[j];
    }
    const float scale = GuardedReciprocal(total);
    for (int j = 0; j < count; ++j)
        outWeights[j] *= scale;
}

// The order states are blended in: higher layer first, then, within a layer, the greater name.
inline bool BlendStateComesFirst(int layerA, const char* nameA, int layerB, const char* nameB)
{
    if (layerA != layerB)
        return layerA > layerB;
    return std::strcmp(nameA, nameB) > 0;
}
