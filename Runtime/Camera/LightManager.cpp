/*
 * Keeps a slot list of registered lights, each with a coarse bounding box, and tracks a main
 * directional light. For each drawn object it chooses which lights apply. CollectLightsForObject
 * filters the records, scores the rest and leaves them sorted in a scratch LightBuffer.
 * FindForwardLightsForObject splits that ranking into a main light, pixel lights, up to four
 * vertex lights and a spherical-harmonic remainder. It writes a ForwardLightsBlock followed by
 * light pointers and returns the block's offset. The Setup functions push a block or a single
 * light into shader globals or the device. The scratch vectors are members, so calls must not
 * overlap.
 */
#include "Runtime/Camera/LightManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The bias makes render mode outweigh any brightness difference; ComputeLightFade also uses it as
// a cut-off.
const float kImportantBias = 1000.0f;
const int kMaxForwardVertexLights = 4;
const float kSHAmbientScale = 3.5449078f;
const float kSHLightScale = 2.956793f;

// Weighted brightness: pure red at 1 gives 0.3, and white at 1 gives 1.0.
float Luminance(const ColorRGBAf& c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Only directional lights that are not NotImportant and not at lightmapping 2 can be main; shadows
// multiply the score by 16. Example: white at intensity 0.5 with shadows scores 8.
float MainLightImportance(const Light& light)
{
    if (light.GetType() != kLightDirectional || light.GetRenderMode() == kLightRenderNotImportant ||
        light.GetEffectiveLightmapping() == 2)
        return 0;
    float x = Luminance(light.m_Color) * light.m_Intensity;
    if (light.m_Shadows.m_Type != 0)
        x *= 16;
    return x;
}

bool LayerInMask(uint32_t mask, int layer)
{
    // Layers outside 0 to 31 never match, so the shift never goes out of range.
    return layer >= 0 && layer < 32 && (mask & (1u << layer));
}

void AddLightToSH(float sh[27], const Light& light, const SceneEntry& entry, float weight)
{
    Vector3f direction;
    float intensity = light.m_Intensity;
    if (light.GetType() == kLightDirectional)
        direction = -light.GetWorldDirection();
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - entry.worldBounds.GetCenter();
        const float length = Magnitude(toLight);
        // A light at the object's centre gets a zero direction, which leaves only the constant
        // term.
        direction = length < 0.00001f ? Vector3f::zero : toLight / length;
        const SceneNode* node = entry.node;
        // When a node exists, the object's extents are rebuilt at world scale from its local
        // bounds.
        const float objectScale = node && node->inverseScale != 0 ? 1.0f / node->inverseScale : 1.0f;
        const Vector3f extents = node ? node->localBounds.GetExtent() * objectScale : entry.worldBounds.GetExtent();
        const float s2 = SqrMagnitude(extents);
        const float range2 = light.m_Range * light.m_Range;
        // An object larger than the light's range has its intensity scaled by range squared over
        // size squared. Example: size squared 400 and range 10 give 100 / 400 = 0.25.
        if (s2 > range2 && s2 > 0)
            intensity *= range2 / s2;
        // Attenuation is evaluated no closer than the object's size, so a light inside a large
        // object does not count at full strength.
        intensity *= LightAttenuationAt(light, std::max(s2, SqrMagnitude(toLight)));
    }
    const float x = direction.x, y = direction.y, z = direction.z;
    // These are the nine spherical-harmonic terms up to second order, evaluated at the light's
    // direction.
    const float basis[9] = {0.28209478f,
                            -0.48860252f * y,
                            0.48860252f * z,
                            -0.48860252f * x,
                            1.0925485f * x * y,
                            -1.0925485f * y * z,
                            0.9461747f * (z * z - 0.33333334f),
                            -1.0925485f * x * z,
                            0.54627424f * (x * x - y * y)};
    const float color[3] = {light.m_Color.r, light.m_Color.g, light.m_Color.b};
    // sh holds nine coefficients for three colour channels, interleaved as sh[3 * k + c].
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c)
            sh[3 * k + c] += basis[k] * 2.0f * weight * intensity * color[c] * kSHLightScale;
}
} // namespace

size_t LightBuffer::Append(size_t bytes)
{
    const size_t offset = m_Data.size();
    // Grows to twice the needed size. Example: an empty buffer appending 16 bytes reserves 32.
    // Growth can move the data, so callers keep offsets, not pointers, across Append.
    if (offset + bytes > m_Data.capacity())
        m_Data.reserve(std::max(m_Data.capacity() * 2, (offset + bytes) * 2));
    m_Data.resize(offset + bytes);
    return offset;
}

int GetMaxVertexLights()
{
    // Device lights are capped at 8 even when the hardware reports more.
    return std::min(gGraphicsCaps.maxLights, 8);
}

LightManager* GetLightManagerPtr()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings ? &settings->GetLightManager() : nullptr;
}

int LightManager::AddLight(Light& light)
{
    // Freed slots are reused first, so the list does not grow as lights come and go, and indices
    // held by other lights stay unchanged.
    int index = -1;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        if (m_Records[i].light == nullptr)
        {
            index = int(i);
            break;
        }
    }
    if (index == -1)
    {
        // Capacity doubles, starting at 1.
        if (m_Records.size() == m_Records.capacity())
            m_Records.reserve(std::max<size_t>(1, m_Records.capacity() * 2));
        m_Records.push_back(LightRecord());
        index = int(m_Records.size() - 1);
    }
    m_Records[index].light = &light;
    UpdateLightRecord(light, index);
    UpdateMainLight(light);
    return index;
}

void LightManager::RemoveLight(Light& light, int index)
{
    // The slot is cleared only when it still belongs to this light, so a stale index cannot remove
    // another light.
    if (index >= 0 && index < (int)m_Records.size() && m_Records[index].light == &light)
        m_Records[index].light = nullptr;
    // Removing the main light triggers a scan of all remaining records.
    if (m_MainLight == &light)
        RecomputeMainLight();
}

void LightManager::UpdateLightRecord(Light& light, int index)
{
    if (index < 0 || index >= (int)m_Records.size())
        return;
    LightRecord& record = m_Records[index];
    // Directional lights get a huge box around the origin so they pass every bounds test. Other
    // lights get a box around their position sized by their range.
    if (light.GetType() == kLightDirectional)
        record.bounds = AABB(Vector3f::zero, Vector3f(1000000, 1000000, 1000000));
    else
        record.bounds = AABB(light.GetWorldPosition(), Vector3f(light.m_Range, light.m_Range, light.m_Range));
}

void LightManager::UpdateMainLight(Light& light)
{
    const float x = MainLightImportance(light);
    // When the current main light becomes less important, another light may now be better, so
    // every light is scanned again.
    if (m_MainLight == &light && m_MainLightImportance > x)
    {
        RecomputeMainLight();
        return;
    }
    // A light takes over only with a strictly higher, positive score. Ties keep the earlier light,
    // and a score of 0 never becomes main.
    if ((m_MainLight == nullptr || x > m_MainLightImportance) && x > 0)
    {
        m_MainLight = &light;
        m_MainLightImportance = x;
    }
}

void LightManager::RecomputeMainLight()
{
    m_MainLight = nullptr;
    m_MainLightImportance = 0;
    for (const LightRecord& record : m_Records)
    {
        if (record.light)
            UpdateMainLight(*record.light);
    }
}

int LightManager::CollectLightsForObject(const SceneEntry& entry, bool lightmapped, LightBuffer& temporary) const
{
    const SceneNode* node = entry.node;
    int count = 0;
    for (const LightRecord& record : m_Records)
    {
        Light* light = record.light;
        if (!light)
            continue;
        const int lightmapping = light->GetEffectiveLightmapping();
        // Skips lights with lightmapping 2, lights with lightmapping 1 when the object is
        // lightmapped, lights whose culling mask excludes the object's layer, and inactive lights.
        if (lightmapping == 2 || (lightmapped && lightmapping == 1) || !LayerInMask(light->GetCullingMask(), entry.layer) ||
            !light->IsActiveLight())
            continue;
        if (light->GetType() == kLightSpot)
        {
            if (!IntersectAABBAABB(entry.worldBounds, record.bounds))
                continue;
            if (node)
            {
                const float c = light->m_SpotAngle > 0 ? 1.0f / std::tan(light->m_SpotAngle * 0.5f * 3.14159265358979f / 180.0f) : 0;
                const float n = 0.0001f, f = light->m_Range;
                Matrix4x4f persp;
                persp.SetZero();
                persp[0] = c;
                persp[5] = c;
                // A square perspective with near plane 0.0001 and far plane at the range. The flip
                // turns the light's +z forward into the -z the projection looks down. The product
                // takes the node's local space into the spot's clip space, so the extracted planes
                // test the local bounds.
                persp[10] = (f + n) / (n - f);
                persp[11] = -1;
                persp[14] = 2 * f * n / (n - f);
                Matrix4x4f flip;
                flip.SetScale(Vector3f(1, 1, -1));
                const Matrix4x4f frustum = persp * flip * light->GetWorldToLightMatrix() * node->matrix;
                Plane planes[kPlaneCount];
                ExtractProjectionPlanes(frustum, planes);
                if (!IntersectAABBFrustum(node->localBounds, planes))
                    continue;
            }
        }
        else if (light->GetType() == kLightPoint)
        {
            if (!IntersectAABBAABB(entry.worldBounds, record.bounds))
                continue;
            if (node)
            {
                // Moves the light into the node's local space. With a uniform scale S and
                // inverseScale 1/S, each axis has length S, so multiplying each dot product by s
                // squared yields the local coordinate. The radius is scaled by 1/S the same way.
                const Vector3f d = light->GetWorldPosition() - node->matrix.GetPosition();
                const float s = node->inverseScale;
                const Vector3f local(Dot(d, node->matrix.GetAxisX()) * s * s, Dot(d, node->matrix.GetAxisY()) * s * s,
                                     Dot(d, node->matrix.GetAxisZ()) * s * s);
                if (!IntersectAABBSphere(node->localBounds, local, light->m_Range * s))
                    continue;
            }
        }
        // Score is luminance times intensity. Directional lights are multiplied by 16 when they
        // cast shadows; other lights are attenuated at the distance to the object's centre.
        float importance = Luminance(light->m_Color) * light->m_Intensity;
        if (light->GetType() == kLightDirectional)
        {
            if (light->m_Shadows.m_Type != 0)
                importance *= 16;
        }
        else
            importance *= LightAttenuationAt(*light, SqrMagnitude(entry.worldBounds.GetCenter() - light->GetWorldPosition()));
        if (light->GetRenderMode() == kLightRenderImportant)
            importance += kImportantBias;
        else if (light->GetRenderMode() == kLightRenderNotImportant)
            importance -= kImportantBias;
        // Records are appended as raw bytes and written through the offset, because Append may
        // move the buffer.
        const size_t offset = temporary.Append(sizeof(RankedLight));
        RankedLight ranked{light, importance};
        std::memcpy(temporary.At(offset), &ranked, sizeof ranked);
        ++count;
    }
    // The last count records are this call's. stable_sort orders them by descending importance and
    // keeps record order among equal scores.
    RankedLight* ranked = reinterpret_cast<RankedLight*>(temporary.At(temporary.Size() - sizeof(RankedLight) * count));
    std::stable_sort(ranked, ranked + count,
                     [](const RankedLight& a, const RankedLight& b) { return a.importance > b.importance; });
    return count;
}

namespace
{
// clamp((I[k] - I[k+1]) / (I[k-1] - I[k+1] + 0.001), 0, 1), defined for inner indices with a drop
// below the important-light bias.
bool ComputeLightFade(const float* importance, int count, int k, float& outFade)
{
    // There is no fade for the first or last light, or when the drop crosses the render-mode bias.
    // Example: scores 5, 3, 1 with k = 1 give a drop of 4 and a fade of 2 / 4.001, about 0.5.
    if (k <= 0 || k >= count - 1)
        return false;
    const float drop = importance[k - 1] - importance[k + 1];
    if (drop >= kImportantBias)
        return false;
    outFade = std::clamp((importance[k] - importance[k + 1]) / (drop + 0.001f), 0.0f, 1.0f);
    return true;
}
} // namespace

size_t LightManager::FindForwardLightsForObject(const SceneEntry& entry, bool lightmapped, bool vertexLitOnly,
                                                int pixelLightCount, bool disallowAdditive, const ColorRGBAf& ambient,
                                                LightBuffer& output, LightBuffer& temporary) const
{
    // Records are appended after whatever the caller already holds in temporary.
    const size_t tempStart = temporary.Size();
    const int n = CollectLightsForObject(entry, lightmapped, temporary);
    // Copy the ranking out of the scratch buffer: appending to it may move it.
    std::vector<RankedLight>& sorted = m_SortedScratch;
    sorted.resize(size_t(n));
    if (n > 0)
        std::memcpy(sorted.data(), temporary.At(tempStart), sizeof(RankedLight) * size_t(n));
    // Restores the caller's size, so its data stays and the space is reused next time.
    temporary.Resize(tempStart);

    ForwardLightsBlock block;
    // Zeroing leaves the SH coefficients, main light and counts at 0; a fade of 1 means no fade.
    std::memset(&block, 0, sizeof block);
    block.pixelFade = block.vertexFade = 1;
    std::vector<Light*>& pixel = m_PixelScratch;
    std::vector<Light*>& vertex = m_VertexScratch;
    pixel.clear();
    vertex.clear();

    if (vertexLitOnly)
    {
        // The vertex-lit path takes the top-ranked lights up to the device limit, with no main
        // light, SH terms or fades.
        const int limit = std::min(n, GetMaxVertexLights());
        for (int i = 0; i < limit; ++i)
            vertex.push_back(sorted[i].light);
    }
    else
    {
        // The manager's main light is used only when its mask includes the object's layer and it
        // has no cookie.
        if (m_MainLight && LayerInMask(m_MainLight->GetCullingMask(), entry.layer) && !m_MainLight->GetCookie())
            block.mainLight = m_MainLight;
        // Ambient fills the constant SH term of each channel.
        block.sh[0] = ambient.r * kSHAmbientScale;
        block.sh[1] = ambient.g * kSHAmbientScale;
        block.sh[2] = ambient.b * kSHAmbientScale;
        int lastPixelIndex = -1;
        int pixelTakenAuto = 0;
        for (int i = 0; i < n; ++i)
        {
            Light* light = sorted[i].light;
            if (light == block.mainLight)
                continue;
            // Without a usable main light, the highest-ranked directional light that is not
            // NotImportant and has no cookie becomes main.
            if (!block.mainLight && light->GetType() == kLightDirectional &&
                light->GetRenderMode() != kLightRenderNotImportant && !light->GetCookie())
            {
                block.mainLight = light;
                continue;
            }
            const bool important = light->GetRenderMode() == kLightRenderImportant;
            const bool automatic = light->GetRenderMode() == kLightRenderAuto;
            // Important lights always become pixel lights, Auto lights only while below
            // pixelLightCount, and NotImportant lights never; disallowAdditive turns off all of
            // them. lastPixelIndex records the rank at which the Auto quota filled up.
            if (!disallowAdditive && (important || (automatic && (int)pixel.size() < pixelLightCount)))
            {
                pixel.push_back(light);
                if (automatic)
                {
                    ++pixelTakenAuto;
                    if ((int)pixel.size() == pixelLightCount)
                        lastPixelIndex = i;
                }
                continue;
            }
            // Lights that are left over on lightmapped objects are dropped entirely.
            if (lightmapped)
                continue;
            // Directional lights, and any lights beyond four vertex lights, go into the SH terms.
            if (light->GetType() == kLightDirectional || (int)vertex.size() >= kMaxForwardVertexLights)
                AddLightToSH(block.sh, *light, entry, 1.0f);
            else
                vertex.push_back(light);
        }
        (void)pixelTakenAuto;

        std::vector<float>& importance = m_ImportanceScratch;
        importance.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            importance[i] = sorted[i].importance;
        int vertexBefore = (int)vertex.size();
        float fade;
        // Example: scores 5, 3, 1 with the quota filled at index 1 give a pixelFade of about 0.5.
        // A faded directional light adds its remaining 1 - fade share to SH. Otherwise the last
        // pixel light is also put first among the vertex lights so that it blends in as a vertex
        // light.
        if (lastPixelIndex != -1 && ComputeLightFade(importance.data(), n, lastPixelIndex, fade))
        {
            block.pixelFade = fade;
            if (!lightmapped)
            {
                Light* faded = sorted[lastPixelIndex].light;
                if (faded->GetType() == kLightDirectional)
                    AddLightToSH(block.sh, *faded, entry, 1.0f - fade);
                else
                {
                    vertex.insert(vertex.begin(), pixel.back());
                    if ((int)vertex.size() > kMaxForwardVertexLights)
                    {
                        vertex.pop_back();
                        // vertexBefore counts the original vertex lights still in the list, so
                        // evicting one lowers it.
                        --vertexBefore;
                    }
                }
            }
        }
        if (!vertex.empty())
        {
            // The pixel count plus the original vertex count, minus one, serves as the rank of the
            // last vertex light for its fade.
            const int k = (int)pixel.size() + vertexBefore - 1;
            if (ComputeLightFade(importance.data(), n, k, fade))
                block.vertexFade = fade;
        }
    }
    block.pixelLightCount = (int)pixel.size();
    block.vertexLightCount = (int)vertex.size();
    // Layout: the block, then the pixel light pointers, then the vertex light pointers.
    const size_t offset = output.Append(sizeof(ForwardLightsBlock) + sizeof(Light*) * (pixel.size() + vertex.size()));
    std::memcpy(output.At(offset), &block, sizeof block);
    Light** lights = reinterpret_cast<Light**>(output.At(offset + sizeof(ForwardLightsBlock)));
    for (size_t i = 0; i < pixel.size(); ++i)
        lights[i] = pixel[i];
    for (size_t i = 0; i < vertex.size(); ++i)
        lights[pixel.size() + i] = vertex[i];
    return offset;
}

size_t LightManager::FindVertexLightsForObject(const SceneEntry& entry, bool lightmapped, LightBuffer& output,
                                               LightBuffer& temporary) const
{
    // Vertex lights only: no pixel lights, no additive lights and black ambient.
    return FindForwardLightsForObject(entry, lightmapped, true, 0, true, ColorRGBAf(0, 0, 0, 0), output, temporary);
}

void SetupForwardObjectLights(const ForwardLightsBlock& block)
{
    static const BuiltinVector shAr("quarn_SHAr"), shAg("quarn_SHAg"), shAb("quarn_SHAb"), shBr("quarn_SHBr"),
        shBg("quarn_SHBg"), shBb("quarn_SHBb"), shC("quarn_SHC");
    static const BuiltinVector posX("quarn_4LightPosX0"), posY("quarn_4LightPosY0"), posZ("quarn_4LightPosZ0"),
        atten("quarn_4LightAtten0");
    static const BuiltinVector colors[4] = {BuiltinVector("quarn_LightColor0"), BuiltinVector("quarn_LightColor1"),
                                            BuiltinVector("quarn_LightColor2"), BuiltinVector("quarn_LightColor3")};
    static const BuiltinVector lightPos("_WorldSpaceLightPos0"), lightColor("_LightColor0");
    static const BuiltinMatrix lightMatrix("_LightMatrix0");
    static const uint32_t vertexLightOn = ShaderKeywordBit("VERTEXLIGHT_ON");

    const BuiltinVector* a[3] = {&shAr, &shAg, &shAb};
    const BuiltinVector* b[3] = {&shBr, &shBg, &shBb};
    for (int c = 0; c < 3; ++c)
    {
        auto L = [&](int k) { return block.sh[3 * k + c]; };
        // Each channel's nine coefficients are packed into two vectors per channel; shC then takes
        // the last term of all three channels.
        a[c]->Set(-0.32573497f * L(3), -0.32573497f * L(1), 0.32573497f * L(2), 0.28209478f * L(0) - 0.07884789f * L(6));
        b[c]->Set(0.2731371f * L(4), -0.2731371f * L(5), 0.23654369f * L(6), -0.2731371f * L(7));
    }
    shC.Set(0.13656855f * block.sh[24], 0.13656855f * block.sh[25], 0.13656855f * block.sh[26], 1);

    const int vertexCount = block.vertexLightCount;
    if (vertexCount > 0)
    {
        Light* const* vertexLights = block.GetLights() + block.pixelLightCount;
        // Unused slots of the four keep a zero position, attenuation 1 and a black colour.
        float px[4] = {0, 0, 0, 0}, py[4] = {0, 0, 0, 0}, pz[4] = {0, 0, 0, 0}, at[4] = {1, 1, 1, 1};
        for (int i = 0; i < 4; ++i)
        {
            if (i >= vertexCount)
            {
                colors[i].Set(0, 0, 0, 0);
                continue;
            }
            const Light& light = *vertexLights[i];
            // Intensity is doubled. Slot 0 ramps in as the pixel light fades: pixelFade 0.3 scales
            // it by 0.7. Otherwise the last slot is scaled by vertexFade.
            float weight = 2.0f * light.m_Intensity;
            if (i == 0 && block.pixelFade != 1.0f)
                weight *= 1.0f - block.pixelFade;
            else if (i == vertexCount - 1)
                weight *= block.vertexFade;
            const Vector3f& p = light.GetWorldPosition();
            px[i] = p.x, py[i] = p.y, pz[i] = p.z;
            at[i] = light.m_Range > 0 ? 25.0f / (light.m_Range * light.m_Range) : 0.0f;
            colors[i].Set(light.m_Color.r * weight, light.m_Color.g * weight, light.m_Color.b * weight,
                          light.m_Color.a * weight);
        }
        posX.Set(px);
        posY.Set(py);
        posZ.Set(pz);
        atten.Set(at);
        // VERTEXLIGHT_ON is on only when at least one vertex light exists.
        SwitchShaderKeywords(vertexLightOn, 0);
    }
    else
        SwitchShaderKeywords(0, vertexLightOn);

    // Sets the main light's reversed direction with w = 0, its matrix, its keyword and its colour
    // at full strength. Without a main light the colour is set to black.
    if (Light* main = block.mainLight)
    {
        const Vector3f d = -main->GetWorldDirection();
        lightPos.Set(d.x, d.y, d.z, 0);
        Matrix4x4f m;
        main->GetLightMatrix(main->GetWorldToLightMatrix(), m);
        lightMatrix.Set(m);
        main->SetLightKeyword();
        main->SetLightColorAndTexture(1.0f);
    }
    else
        lightColor.Set(0, 0, 0, 0);
}

void SetupForwardAddLight(Light& light, float fade)
{
    static const BuiltinVector lightPos("_WorldSpaceLightPos0");
    static const BuiltinMatrix lightMatrix("_LightMatrix0");
    // w = 0 carries a direction for directional lights; w = 1 carries a position for all other
    // lights.
    if (light.GetType() == kLightDirectional)
    {
        const Vector3f d = -light.GetWorldDirection();
        lightPos.Set(d.x, d.y, d.z, 0);
    }
    else
    {
        const Vector3f& p = light.GetWorldPosition();
        lightPos.Set(p.x, p.y, p.z, 1);
    }
    Matrix4x4f m;
    light.GetLightMatrix(light.GetWorldToLightMatrix(), m);
    lightMatrix.Set(m);
    light.SetLightKeyword();
    light.SetLightColorAndTexture(fade);
}

void SetupVertexLights(int count, Light* const* lights)
{
    GfxDevice& device = GetGfxDevice();
    // Lights beyond the device cap are not set up.
    const int used = std::min(count, GetMaxVertexLights());
    for (int i = 0; i < used; ++i)
        lights[i]->SetupVertexLight(i);
    device.DisableLights(used);
}
