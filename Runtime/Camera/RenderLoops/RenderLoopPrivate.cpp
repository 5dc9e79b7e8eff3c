/*
 * Turns a camera's visible nodes into draws. RunRenderLoop makes one RenderObjectData for each
 * material slot and sends queues up to 2500 to the opaque list and the rest to the transparent
 * list. The opaque list is drawn, then the skybox, then the transparent list. Each LoopDrawer::Run
 * calls SelectPasses, Sort and Draw, in that order. SelectPasses fills m_Objects, which parallels
 * the object list, and m_Passes, whose entries point back into it by index. It also fills
 * m_Lights, a byte buffer read through stored offsets. Draw merges the passes with the render
 * manager's queue callbacks and with dynamic batching.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kPrePassLine = 310;

// Pass word bits.
const uint32_t kPassIndexMask = 0xFF;
// Pass word layout: bits 0-7 hold the pass index, and bits 8-15 hold the forward light mode. The
// vertex-lit loop uses bits 16 and 17 for its first-pass and many-passes flags, and the forward
// loop uses bits 24 and 25. Example: the first of two forward passes, pass 2 with mode 3, is 2 |
// 3<<8 | 1<<24 | 1<<25 = 0x03000302.
const int kForwardLightModeShift = 8;
const uint32_t kForwardFirstPass = 1u << 24;
const uint32_t kForwardManyPasses = 1u << 25;
const uint32_t kVertexFirstPass = 1u << 16;
const uint32_t kVertexManyPasses = 1u << 17;


using Shivra::kLightModeAlways;
using Shivra::kLightModeForwardAdd;
using Shivra::kLightModeForwardBase;
using Shivra::kLightModeVertex;
using Shivra::kLightModeVertexLM;
using Shivra::kLightModeVertexLMRGBM;

// While this returns false, SelectPasses never picks VertexLMRGBM passes and uses VertexLM passes
// for lightmapped objects.
bool UseRGBMLightmaps()
{
    // Neither ES device reports RGBM lightmaps.
    return false;
}

// Bit 1 stands for soft vegetation. Without quality settings no option is available, so passes
// that require soft vegetation are skipped.
int AvailableOptions()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality && quality->GetCurrent().softVegetation ? 1 : 0;
}

// Without quality settings this is 0, and the forward light search gets no pixel lights to fill.
int PixelLightCount()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality ? quality->GetCurrent().pixelLightCount : 0;
}

// Walks the render manager's queue callbacks of one pass, each at most once.
class QueueCallbackCursor
{
public:
    QueueCallbackCursor(int first, int end) : m_End(end)
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            m_Callbacks = &manager->GetQueueCallbacks();
            // lower_bound starts at the first callback whose key is at or above the pass's first
            // queue.
            m_Next = m_Callbacks->lower_bound(first);
        }
    }
    // Calls every remaining callback whose key is at most `queue` (below the pass end).
    void RunUpTo(int queue)
    {
        if (!m_Callbacks)
            return;
        // Example: callbacks at 1000, 2000 and 3000 in a pass ending at 2501. RunUpTo(2000) calls
        // 1000 and 2000. No call reaches 3000, because it is not below the end.
        while (m_Next != m_Callbacks->end() && m_Next->first <= queue && m_Next->first < m_End)
        {
            RenderQueueCallback* callback = m_Next->second;
            // The cursor moves on before the call, so each callback runs once even if it draws or
            // reenters.
            ++m_Next;
            callback->RenderQueue();
        }
    }
    // End minus one runs every remaining callback below the pass end.
    void RunRest() { RunUpTo(m_End - 1); }

private:
    RenderManager::QueueCallbacks* m_Callbacks = nullptr;
    RenderManager::QueueCallbacks::iterator m_Next;
    int m_End;
};

struct DrawState
{
    // Every field starts out of range, so a fresh DrawState (kept as the current state) differs
    // from any real object's state.
    int transformType = -1;
    Quarn::Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = -1;
    int lightMode = -1;
    int pass = -1;
    const ForwardLightsBlock* lights = nullptr;
    float inverseScale = 0;
    int lightmapIndex = -1;
    Vector4f lightmapST;
};

bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b, bool vertexOnly)
{
    // This also covers both blocks being null.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    if (a->pixelLightCount != b->pixelLightCount || a->vertexLightCount != b->vertexLightCount)
        return false;
    const int total = a->pixelLightCount + a->vertexLightCount;
    // Light pointers are compared, pixel lights first and then vertex lights, as one run of total
    // entries.
    if (std::memcmp(a->GetLights(), b->GetLights(), sizeof(Light*) * size_t(total)) != 0)
        return false;
    // Vertex-lit drawing uses only the light lists, so the main light, SH and fades are not
    // compared.
    if (vertexOnly)
        return true;
    if (a->mainLight != b->mainLight || std::memcmp(a->sh, b->sh, sizeof a->sh) != 0)
        return false;
    return std::fabs(a->pixelFade - b->pixelFade) < 1e-6f && std::fabs(a->vertexFade - b->vertexFade) < 1e-6f;
}

bool SameState(const DrawState& a, const DrawState& b, bool vertexOnly)
{
    // With vertexOnly the light mode is ignored, since the vertex-lit loop always uses
    // kLightModeVertex.
    return a.transformType == b.transformType && a.material == b.material && a.shader == b.shader &&
           a.subShader == b.subShader && (vertexOnly || a.lightMode == b.lightMode) && a.pass == b.pass &&
           SameLights(a.lights, b.lights, vertexOnly) && std::fabs(a.inverseScale - b.inverseScale) < 1e-6f &&
           a.lightmapIndex == b.lightmapIndex && a.lightmapST.x == b.lightmapST.x && a.lightmapST.y == b.lightmapST.y &&
           a.lightmapST.z == b.lightmapST.z && a.lightmapST.w == b.lightmapST.w;
}

void ApplyObjectConstants(float inverseScale)
{
    // The built-in name is looked up once; each call sets only the w component, to the node's
    // inverse scale.
    static const BuiltinVector scale("quarn_Scale");
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyAmbient();
    scale.Set(0, 0, 0, inverseScale);
}

void DrawEntry(const RenderObjectData& object, int pass, const VertexChannelBindings& bindings)
{
    BaseRenderer& renderer = *object.node->entry->renderer;
    SetupObjectMatrix(object.node->matrix, object.node->transformType);
    renderer.Render(object.subset, bindings);
}
} // namespace


void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(matrix.GetPtr());
    // The transform type's bit 8 is passed to the device as the winding flag.
    device.SetNormalScalingAndWinding(NormalizationForTransformType(transformType), (transformType & 8) != 0);
}

RenderLoopContext::RenderLoopContext() : forward(false), vertexLit(true)
{
}

void LoopDrawer::SelectPasses(RenderLoopContext& context, std::vector<RenderObjectData>& objects)
{
    // m_Objects is indexed like objects. Entries left with subShader -1 get no passes, so Sort and
    // Draw never reach them.
    m_Objects.resize(objects.size());
    m_Passes.clear();
    m_Lights.Clear();
    m_Temporary.Clear();
    RenderSettings* settings = GetRenderSettingsPtr();
    LightManager* lights = settings ? &settings->GetLightManager() : nullptr;
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const ColorRGBAf ambient = settings ? settings->GetAmbientLight() : ColorRGBAf(0, 0, 0, 0);
    const int options = AvailableOptions();
    const int pixelLights = PixelLightCount();
    const bool rgbm = UseRGBMLightmaps();

    for (size_t i = 0; i < objects.size(); ++i)
    {
        RenderObjectData& object = objects[i];
        ObjectInfo& info = m_Objects[i];
        BaseRenderer& renderer = *object.node->entry->renderer;
        info.inverseScale = object.node->inverseScale;
        info.subShader = -1;
        info.lightOffset = 0;
        // Objects whose shader has no runtime shader keep subShader -1 and are not drawn.
        const Shivra::IntShader* runtime = object.shader ? object.shader->GetRuntimeShader() : nullptr;
        if (!runtime)
            continue;
        bool lightmapped;
        bool fallback;
        if (m_VertexLit)
        {
            // The vertex-lit loop counts an object as lightmapped only if lightmap settings hold a
            // texture for its index. Its passes are always chosen by the vertex-mode rules.
            lightmapped = lightmaps && lightmaps->GetTextureEntry(renderer.GetLightmapIndex()) != nullptr;
            fallback = true;
            info.subShader = runtime->GetRenderPathChoice(lightmapped ? Shivra::kRenderPathVertexLightmapped
                                                                      : Shivra::kRenderPathVertexLit);
        }
        else
        {
            lightmapped = renderer.IsLightmapped();
            info.subShader = runtime->GetRenderPathChoice(Shivra::kRenderPathForward);
            // A shader with no forward subshader falls back to its vertex-lit one, and its passes
            // are then chosen by the vertex-mode rules.
            fallback = info.subShader == -1;
            if (fallback)
                info.subShader = runtime->GetRenderPathChoice(lightmapped ? Shivra::kRenderPathVertexLightmapped
                                                                          : Shivra::kRenderPathVertexLit);
        }
        info.lightmapped = lightmapped;
        // A choice outside the subshader range, including -1, means no passes.
        if (info.subShader < 0 || info.subShader >= runtime->GetSubShaderCount())
        {
            info.subShader = -1;
            continue;
        }
        const Shivra::SubShader& sub = runtime->GetSubShader(info.subShader);
        int additional = 0;
        if (lights)
        {
            if (m_VertexLit)
                info.lightOffset = lights->FindVertexLightsForObject(*object.node->entry, lightmapped, m_Lights, m_Temporary);
            else
                info.lightOffset = lights->FindForwardLightsForObject(*object.node->entry, lightmapped, fallback, pixelLights,
                                                                      !sub.HasForwardAdd(), ambient, m_Lights, m_Temporary);
            // The block's pixel light count decides below whether forward-add passes are picked.
            // With none, those passes are skipped.
            additional = reinterpret_cast<const ForwardLightsBlock*>(m_Lights.At(info.lightOffset))->pixelLightCount;
        }
        else
        {
            // Without a light manager, a zeroed block with both fades set to 1 is appended, so
            // Draw can still dereference the object's lights.
            info.lightOffset = m_Lights.Append(sizeof(ForwardLightsBlock));
            ForwardLightsBlock* empty = reinterpret_cast<ForwardLightsBlock*>(m_Lights.At(info.lightOffset));
            std::memset(empty, 0, sizeof *empty);
            empty->pixelFade = empty->vertexFade = 1;
        }

        const size_t firstEntry = m_Passes.size();
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            const Shivra::Pass* pass = sub.GetPass(p);
            const int mode = pass->GetLightMode();
            const int required = pass->RequiresSoftVegetation() ? 1 : 0;
            // A pass that requires an option is kept only if every required bit is available.
            if ((required & options) != required)
                continue;
            bool selected;
            // Vertex passes are for objects that are not lightmapped, and lightmap passes are for
            // lightmapped ones, split by RGBM.
            if (fallback)
                selected = mode == kLightModeAlways || (mode == kLightModeVertex && !lightmapped) ||
                           (mode == kLightModeVertexLM && lightmapped && !rgbm) ||
                           (mode == kLightModeVertexLMRGBM && lightmapped && rgbm);
            else
                selected = mode == kLightModeAlways || mode == kLightModeForwardBase ||
                           (mode == kLightModeForwardAdd && additional > 0);
            if (!selected)
                continue;
            uint32_t word = uint32_t(p) & kPassIndexMask;
            if (!m_VertexLit)
                word |= uint32_t(mode & 0xFF) << kForwardLightModeShift;
            m_Passes.push_back({uint32_t(i), word});
        }
        const size_t count = m_Passes.size() - firstEntry;
        const uint32_t first = m_VertexLit ? kVertexFirstPass : kForwardFirstPass;
        const uint32_t many = m_VertexLit ? kVertexManyPasses : kForwardManyPasses;
        // The object's first selected pass gets the first-pass flag. If it has two or more
        // selected passes, all of them get the many-passes flag.
        for (size_t e = firstEntry; e < m_Passes.size(); ++e)
        {
            if (e == firstEntry)
                m_Passes[e].passWord |= first;
            if (count >= 2)
                m_Passes[e].passWord |= many;
        }
    }
}

void LoopDrawer::Sort(const std::vector<RenderObjectData>& objects, bool opaque)
{
    const uint32_t firstBit = m_VertexLit ? kVertexFirstPass : kForwardFirstPass;
    // Shared tiebreak: static batch index, then material slot (only when both are unbatched), then
    // material instance ID, then pass index. It returns -1, 0 or 1.
    auto tail = [&](const RenderPassEntry& a, const RenderPassEntry& b, const RenderObjectData& x,
                    const RenderObjectData& y) -> int {
        if (x.staticBatchIndex != y.staticBatchIndex)
            return x.staticBatchIndex < y.staticBatchIndex ? -1 : 1;
        if (x.staticBatchIndex == 0 && y.staticBatchIndex == 0 && x.materialSlot != y.materialSlot)
            return x.materialSlot < y.materialSlot ? -1 : 1;
        const int mx = x.material ? x.material->GetInstanceID() : 0, my = y.material ? y.material->GetInstanceID() : 0;
        if (mx != my)
            return mx < my ? -1 : 1;
        const uint32_t px = a.passWord & kPassIndexMask, py = b.passWord & kPassIndexMask;
        if (px != py)
            return px < py ? -1 : 1;
        return 0;
    };
    if (opaque)
    {
        std::sort(m_Passes.begin(), m_Passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            const RenderObjectData& x = objects[a.objectIndex];
            const RenderObjectData& y = objects[b.objectIndex];
            if (x.queue != y.queue)
                return x.queue < y.queue;
            // Within a queue, every first pass sorts before every later pass, whatever its
            // material.
            const bool fa = (a.passWord & firstBit) != 0, fb = (b.passWord & firstBit) != 0;
            if (fa != fb)
                return fa;
            if (const int t = tail(a, b, x, y))
                return t < 0;
            // Larger sortDistance is nearer, so opaque ties draw front to back.
            if (x.sortDistance != y.sortDistance)
                return x.sortDistance > y.sortDistance;
            // The object index makes the order total, because std::sort is not stable.
            return a.objectIndex < b.objectIndex;
        });
    }
    else
    {
        std::sort(m_Passes.begin(), m_Passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            const RenderObjectData& x = objects[a.objectIndex];
            const RenderObjectData& y = objects[b.objectIndex];
            if (x.queue != y.queue)
                return x.queue < y.queue;
            // Transparent entries draw back to front. Smaller sortDistance is farther, and this is
            // decided before the first-pass flag and the material.
            if (x.sortDistance != y.sortDistance)
                return x.sortDistance < y.sortDistance;
            const bool fa = (a.passWord & firstBit) != 0, fb = (b.passWord & firstBit) != 0;
            if (fa != fb)
                return fa;
            if (const int t = tail(a, b, x, y))
                return t < 0;
            return a.objectIndex < b.objectIndex;
        });
    }
}

void LoopDrawer::Draw(RenderLoopContext& context, std::vector<RenderObjectData>& objects)
{
    GfxDevice& device = GetGfxDevice();
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const Matrix4x4f identity;
    device.SetViewMatrix(context.worldToCamera.GetPtr());
    SetShadowKeywordsOff();
    if (m_VertexLit)
        SetInsideVertexLitLoop(true);

    // Callbacks from the pass's first queue up to its end are run between object queues.
    QueueCallbackCursor callbacks(context.firstQueue, context.endQueue);
    int lastQueue = context.firstQueue;
    DrawState current;
    const VertexChannelBindings* currentBindings = nullptr;
    const uint32_t manyBit = m_VertexLit ? kVertexManyPasses : kForwardManyPasses;

    for (const RenderPassEntry& entry : m_Passes)
    {
        RenderObjectData& object = objects[entry.objectIndex];
        const ObjectInfo& info = m_Objects[entry.objectIndex];
        BaseRenderer& renderer = *object.node->entry->renderer;
        // When the queue rises, queued batches are drawn first. Then callbacks up to the new queue
        // run with the vertex-lit flag off.
        if (object.queue > lastQueue)
        {
            m_Batch.Flush();
            if (m_VertexLit)
                SetInsideVertexLitLoop(false);
            callbacks.RunUpTo(object.queue);
            if (m_VertexLit)
                SetInsideVertexLitLoop(true);
            lastQueue = object.queue;
            // Clearing the current state makes the next entry set its state up again after
            // whatever the callbacks changed.
            current = DrawState();
        }
        DrawState state;
        state.transformType = object.node->transformType;
        state.inverseScale = info.inverseScale;
        state.material = object.material;
        state.shader = object.shader;
        state.subShader = info.subShader;
        state.lightMode = m_VertexLit ? kLightModeVertex : int((entry.passWord >> kForwardLightModeShift) & 0xFF);
        state.pass = int(entry.passWord & kPassIndexMask);
        state.lights = reinterpret_cast<const ForwardLightsBlock*>(m_Lights.At(info.lightOffset));
        state.lightmapIndex = renderer.GetLightmapIndex();
        // Statically batched renderers use scale 1 and offset 0 for their lightmap UVs.
        state.lightmapST = renderer.GetStaticBatchIndex() != 0 ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();

        // A lightmap change in the vertex-lit loop invalidates the texture combiner cache.
        if (m_VertexLit && state.lightmapIndex != current.lightmapIndex)
            device.InvalidateTextureCombinerCache();
        // Multi-pass entries that are not static-batched always break state, so each pass is set
        // up again.
        const bool multiPass = renderer.GetStaticBatchIndex() == 0 && (entry.passWord & manyBit);
        bool stateBreak = multiPass || !SameState(state, current, m_VertexLit) || currentBindings == nullptr;
        // Forward-add entries always break state. Their case below draws each light itself.
        if (!m_VertexLit && state.lightMode == kLightModeForwardAdd)
            stateBreak = true;
        // Queued draws use the state they were queued under: they go before it changes.
        if (stateBreak)
            m_Batch.Flush();

        ApplyObjectConstants(info.inverseScale);
        // If the renderer applies custom properties, it draws alone. Clearing the current material
        // also forces the next entry to set its state again.
        if (renderer.ApplyCustomProperties(object.materialSlot))
        {
            m_Batch.Flush();
            current.material = nullptr;
            stateBreak = true;
        }

        const ForwardLightsBlock& lights = *state.lights;
        if (m_VertexLit)
        {
            device.SetWorldMatrix(identity.GetPtr());
            if (stateBreak)
            {
                current = state;
                SetupLightmaps(lightmaps, state.lightmapIndex, state.lightmapST, true);
                SetupVertexLights(lights.vertexLightCount, lights.GetLights() + lights.pixelLightCount);
                // SetPassWithShader may give no bindings. The entry is then skipped, and the next
                // one breaks state.
                currentBindings = object.material->SetPassWithShader(state.pass, object.shader, state.subShader);
            }
            if (currentBindings)
                BatchEntry(object, *currentBindings);
            continue;
        }

        switch (state.lightMode)
        {
        case kLightModeAlways:
            if (stateBreak)
            {
                current = state;
                device.DisableLights(0);
                SetupLightmaps(lightmaps, state.lightmapIndex, state.lightmapST, false);
                currentBindings = object.material->SetPassWithShader(state.pass, object.shader, state.subShader);
            }
            if (currentBindings)
                BatchEntry(object, *currentBindings);
            break;
        case kLightModeVertex:
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM:
            device.SetWorldMatrix(identity.GetPtr());
            if (stateBreak)
            {
                current = state;
                SetupLightmaps(lightmaps, state.lightmapIndex, state.lightmapST, true);
                SetupVertexLights(lights.vertexLightCount, lights.GetLights() + lights.pixelLightCount);
                currentBindings = object.material->SetPassWithShader(state.pass, object.shader, state.subShader);
            }
            if (currentBindings)
                BatchEntry(object, *currentBindings);
            break;
        case kLightModeForwardBase:
            device.SetWorldMatrix(identity.GetPtr());
            if (stateBreak)
            {
                current = state;
                SetupForwardObjectLights(lights);
                SetupLightmaps(lightmaps, state.lightmapIndex, state.lightmapST, false);
                currentBindings = object.material->SetPassWithShader(state.pass, object.shader, state.subShader);
            }
            if (currentBindings)
                BatchEntry(object, *currentBindings);
            // The base pass may turn shadow keywords on, so they are turned off after each entry.
            SetShadowKeywordsOff();
            break;
        case kLightModeForwardAdd:
        {
            // currentBindings is cleared, so the entry after a forward-add one always sets its
            // state again.
            current = state;
            currentBindings = nullptr;
            Light* const* pixelLights = lights.GetLights();
            for (int l = 0; l < lights.pixelLightCount; ++l)
            {
                const bool last = l == lights.pixelLightCount - 1;
                // Only the last pixel light uses the block's pixelFade; earlier lights draw at
                // full strength.
                SetupForwardAddLight(*pixelLights[l], last ? lights.pixelFade : 1.0f);
                if (const VertexChannelBindings* bindings =
                        object.material->SetPassWithShader(state.pass, object.shader, state.subShader))
                    DrawEntry(object, state.pass, *bindings);
            }
            break;
        }
        default:
            break;
        }
    }
    // Draws the last batch, then runs callbacks still due below the pass end.
    m_Batch.Flush();
    SetShadowKeywordsOff();
    if (m_VertexLit)
        SetInsideVertexLitLoop(false);
    callbacks.RunRest();
    // The camera's view matrix is applied again after the callbacks.
    device.SetViewMatrix(context.worldToCamera.GetPtr());
}

void LoopDrawer::BatchEntry(const RenderObjectData& object, const VertexChannelBindings& bindings)
{
    SceneNode& node = *object.node;
    // The bindings and matrix are passed by address, so they must hold until the batch is flushed.
    if (BatchRenderer* batched = node.entry->renderer->GetBatchRenderer())
        m_Batch.Add(batched, object.subset, &bindings, node.matrix.GetPtr(), node.transformType);
    else
    {
        // The flush keeps draw order: earlier queued draws go before this direct draw.
        m_Batch.Flush();
        DrawEntry(object, 0, bindings);
    }
}

void LoopDrawer::Run(RenderLoopContext& context, std::vector<RenderObjectData>& objects, bool opaque)
{
    // Only the vertex-lit drawer does this, and only when a graphics device exists.
    if (m_VertexLit && IsGfxDevice())
        GetGfxDevice().InvalidateTextureCombinerCache();
    SelectPasses(context, objects);
    Sort(objects, opaque);
    Draw(context, objects);
}

void RunRenderLoop(Camera& camera, RenderLoopContext& context, int renderingPath, const VisibleNodes& visible)
{
    context.camera = &camera;
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    context.position = camera.GetPosition();
    context.orthographic = camera.GetOrthographic();
    context.opaque.clear();
    context.transparent.clear();

    for (SceneNode* node : visible)
    {
        BaseRenderer& renderer = *node->entry->renderer;
        const Vector3f center = node->entry->worldBounds.GetCenter();
        // Larger means nearer in both modes. In perspective it is the negative squared distance:
        // centres 3 and 5 units away give -9 and -25, and -9 is larger.
        const float distance = context.orthographic ? context.worldToCamera.MultiplyPoint3(center).z
                                                    : -SqrMagnitude(center - context.position);
        const int count = renderer.GetMaterialCount();
        for (int i = 0; i < count; ++i)
        {
            Quarn::Material* material = renderer.GetMaterial(i);
            // Slots without a material draw with the fallback material, so later code reads
            // material as non-null.
            if (!material)
                material = Quarn::GetFallbackMaterial();
            RenderObjectData object;
            object.material = material;
            // Queues up to 2500 go to the opaque list and higher ones to the transparent list.
            const int queue = material->GetRenderQueue();
            object.queue = int16_t(queue);
            object.subset = uint16_t(renderer.GetSubsetIndex(i));
            object.materialSlot = i;
            object.staticBatchIndex = renderer.GetStaticBatchIndex();
            object.sortDistance = distance;
            object.node = node;
            object.shader = material->GetShader();
            (queue <= kOpaqueQueueEnd - 1 ? context.opaque : context.transparent).push_back(object);
        }
    }

    // The opaque pass covers queues 0 to 2500. Its callbacks run only for keys below 2501.
    context.firstQueue = 0;
    context.endQueue = kOpaqueQueueEnd;
    // The deferred path logs an error and draws no opaque objects, but still draws the skybox and
    // the transparent list.
    if (renderingPath == kRenderPathForwardLoop)
        context.forward.Run(context, context.opaque, true);
    else if (renderingPath == kRenderPathDeferredLoop)
        LogMessage("Pre-pass rendering loop should never happen on this platform!", 0, QUARN_LOG_SOURCE, kPrePassLine,
                   kLogModeError);
    else
        context.vertexLit.Run(context, context.opaque, true);

    // The skybox is drawn after the opaque queues and before the transparent ones.
    camera.RenderSkybox();

    context.firstQueue = kOpaqueQueueEnd;
    context.endQueue = kTransparentQueueEnd;
    // Only the vertex-lit path draws transparent objects with the vertex-lit drawer; every other
    // path uses the forward drawer.
    if (renderingPath == kRenderPathVertexLitLoop)
        context.vertexLit.Run(context, context.transparent, false);
    else
        context.forward.Run(context, context.transparent, false);
}
