/*
 * Implements the Camera component: its stored settings, the cached matrices derived from them,
 * culling, the per-frame render sequence, and conversions between world, screen and viewport
 * points. Setters only store values and raise dirty flags, and the matrix getters rebuild lazily
 * on the next read unless a matrix was set explicitly. A registered camera lives in the
 * RenderManager and is re-entered when its depth or target texture changes. A frame runs Cull or
 * CustomCull to fill m_Visible, then Render. Render calls SetupRender and DoRender, then flares,
 * image filters and the GUI layer. StandaloneRender wraps both and restores the previous device
 * state.
 */
#include "Runtime/Camera/Camera.h"

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderExtrasHooks.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/ShaderGlobals.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const float kPi = 3.14159265358979f;


// Enters the rendering section on construction and leaves it at scope exit, so early returns still
// leave it.
struct RenderingSection
{
    RenderingSection() { EnterRenderingSection(); }
    ~RenderingSection() { LeaveRenderingSection(); }
};

float Wrap(float value, float period)
{
    // fmod keeps the sign of value, so a negative time gives a result in (-period, 0].
    return std::fmod(value, period);
}
} // namespace

IMPLEMENT_CLASS_FULL(Camera, nullptr, &Camera::InitializeClass, nullptr)

void Camera::InitializeClass()
{
    // GetMessageInterestMask reports the matching interest, so transform changes reach
    // TransformChanged.
    REGISTER_MESSAGE_VOID(Camera, kOnTransformChanged, TransformChanged);
}

Camera::Camera(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Intermediate(std::make_unique<IntermediateRenderers>())
    , m_RenderLoop(std::make_unique<RenderLoopContext>())
{
    // Reserving 200 entries avoids growing the visible list until a cull finds more than that.
    m_Visible.reserve(200);
    // Defaults come from Reset, so a new camera and a reset one start equal.
    Reset();
}

Camera::~Camera()
{
    // Leaves the manager first, so it stops referring to this camera before the members go.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
    m_Intermediate->Clear();
    // Cull results exist only after the first cull that passed the active check.
    if (m_CullResults)
        m_CullResults->Flush();
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = ColorRGBAf(ColorRGBA8(49, 77, 121, 5));
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_NearClip = 0.3f;
    m_FarClip = 1000;
    m_FieldOfView = 60;
    m_Orthographic = false;
    m_OrthographicSize = 100;
    m_Depth = 0;
    // Every one of the 32 layers is culled by default.
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    // -1 defers the choice to the player settings; see CalculateRenderingPath.
    m_RenderingPath = -1;
    m_TargetTexture = PPtr<RenderTexture>();
    m_Aspect = 1;
    // All three caches are stale, so the first read rebuilds them from these values.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 2048);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 2048);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect", 0);
    transfer.Transfer(m_NearClip, "near clip plane", 0);
    transfer.Transfer(m_FarClip, "far clip plane", 0);
    transfer.Transfer(m_FieldOfView, "field of view", 2048);
    transfer.Transfer(m_Orthographic, "orthographic", 0);
    // Reading and writing must keep this exact field order and alignment point.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size", 0);
    transfer.Transfer(m_Depth, "m_Depth", 0);
    transfer.Transfer(m_CullingMask, "m_CullingMask", 0);
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", 0);
    transfer.Transfer(m_TargetTexture, "m_TargetTexture", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(Camera)

uint32_t Camera::GetMessageInterestMask() const
{
    return kTransformChangedInterest;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // For example, a stored 5 becomes 2 and -3 becomes -1.
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    // Only perspective needs a positive near plane; IsValidToRender accepts any near plane for
    // orthographic cameras.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Keeps the planes at least 0.01 apart; near 0.3 with far 0.2 becomes far 0.31.
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::UpgradeClearFlags()
{
    // Values 1-4 are taken as they are; anything else is mapped onto one of the clear modes below.
    if (m_ClearFlags >= 1 && m_ClearFlags <= 4)
        return;
    Skybox* skybox = GetGameObjectPtr() ? GetGameObject().QueryComponent<Skybox>() : nullptr;
    RenderSettings* settings = GetRenderSettingsPtr();
    // A skybox wins whenever the camera is perspective and has an enabled Skybox component, and a
    // scene skybox material exists, whatever the stored value was.
    if (skybox && skybox->GetEnabled() && settings && settings->GetSkyboxMaterial() && !m_Orthographic)
        m_ClearFlags = kClearSkybox;
    else if (m_ClearFlags == 256)
        m_ClearFlags = kClearDepthOnly;
    else if (m_ClearFlags == 16384 || m_ClearFlags == 16640)
        m_ClearFlags = kClearSolidColor;
    else if (m_ClearFlags == 0)
        m_ClearFlags = kClearNothing;
    else
        m_ClearFlags = kClearSkybox;
}

void Camera::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Objects changed outside a disk load re-enter the manager, so it sees their changed values.
    if (!(awakeMode & kDidLoadFromDisk) && m_Registered)
        ReaddToManager();
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    ResetAspect();
    // Runs after every load, because stored flags may hold values outside 1-4.
    UpgradeClearFlags();
}

void Camera::ReaddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // Removed and added again, so the manager takes in the camera's current depth and target.
        manager->RemoveCamera(this);
        manager->AddCamera(this);
    }
}

void Camera::RegisterWithUpdateManagers()
{
    // Set even without a manager, so later depth and target changes know the camera should be
    // re-added.
    m_Registered = true;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    // The window or target size may differ from when the aspect was last computed.
    ResetAspect();
}

void Camera::UnregisterFromUpdateManagers()
{
    m_Registered = false;
    if (m_CullResults)
        m_CullResults->Flush();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

void Camera::SetOrthographic(bool ortho)
{
    m_Orthographic = ortho;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetFov(float value)
{
    m_FieldOfView = value;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    // An explicit aspect is no longer recomputed on viewport changes until ResetAspect is called.
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    m_ImplicitAspect = true;
    // GetPixelRect is already clipped to the target; a full viewport on a 1920x1080 window gives
    // 1920/1080 ≈ 1.78.
    const Rectf rect = GetPixelRect();
    // A zero-height rectangle has no aspect: keep the last one rather than store inf or NaN.
    if (rect.height > 0 && rect.width >= 0)
        m_Aspect = rect.width / rect.height;
    MarkProjectionDirty();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // Only registered cameras are in the manager, so only they are re-added.
    if (m_Registered)
        ReaddToManager();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // Only an implicit aspect follows the new pixel size.
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    // The explicit matrix is kept until ResetWorldToCameraMatrix; only the combined matrix is
    // rebuilt.
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = m_DirtyWorldToClip = true;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    MarkProjectionDirty();
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture;
}

RenderTexture* Camera::GetCurrentTargetTexture() const
{
    return m_CurrentTarget;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // Compared as references, so setting the same texture again does nothing.
    const PPtr<RenderTexture> reference(texture);
    if (reference == m_TargetTexture)
        return;
    // Records whether the camera had a texture before the change, for the current-camera decision
    // below.
    const bool hadTexture = m_TargetTexture.GetInstanceID() != 0;
    m_TargetTexture = reference;
    if (!m_Registered)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    if (!manager)
        return;
    const bool wasCurrent = manager->GetCurrentCamera() == this;
    // The current-camera slot is set back only when one texture replaces another; a change to or
    // from no texture leaves the slot as the re-add left it.
    manager->RemoveCamera(this);
    manager->AddCamera(this);
    if (wasCurrent && hadTexture && texture)
        manager->SetCurrentCamera(this);
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    return transform ? transform->GetPosition() : Vector3f::zero;
}

Matrix4x4f Camera::CalculateProjectionWithNear(float nearPlane) const
{
    Matrix4x4f m;
    // The half-height is the orthographic size and the half-width is that times the aspect; size 5
    // with aspect 2 spans x from -10 to 10 and y from -5 to 5.
    if (m_Orthographic)
        m.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                   m_OrthographicSize, nearPlane, m_FarClip);
    else
        m.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, m_FarClip);
    return m;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    // An explicitly set projection is returned as stored; this const method refreshes the cache,
    // so the matrices and flags are mutable members.
    if (m_ImplicitProjection && m_DirtyProjection)
    {
        m_Projection = CalculateProjectionWithNear(m_NearClip);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_ImplicitWorldToCamera && m_DirtyWorldToCamera)
    {
        Matrix4x4f flip;
        // Negating z turns the transform's +z axis into the view's -z axis.
        flip.SetScale(Vector3f(1, 1, -1));
        Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
        // Without a transform, the camera sits at the origin and looks along world +z.
        m_WorldToCamera = transform ? flip * transform->GetWorldToLocalMatrixNoScale() : flip;
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f result;
    Matrix4x4f::Invert(GetWorldToCameraMatrix(), result);
    return result;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The source flags are checked too, because a setter may have marked only the projection or
    // only the view dirty.
    if (m_DirtyWorldToClip || m_DirtyProjection || m_DirtyWorldToCamera)
    {
        m_WorldToClip = GetProjectionMatrix() * GetWorldToCameraMatrix();
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

Rectf Camera::GetPixelRect() const
{
    float width, height;
    // The target texture's size takes precedence over the window's.
    if (RenderTexture* target = GetTargetTexture())
        width = (float)target->GetWidth(), height = (float)target->GetHeight();
    else if (RenderManager* manager = GetRenderManagerPtr())
        width = manager->GetWindowRect().width, height = manager->GetWindowRect().height;
    else
        width = height = 0;
    const Rectf& v = m_NormalizedViewPortRect;
    // The normalized viewport is scaled to pixels and then clipped; (0.5,0,1,1) on 800x600 gives
    // (400,0,800,600), which clips to (400,0,400,600).
    Rectf r(v.x * width, v.y * height, v.width * width, v.height * height);
    float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    float x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

Rectf Camera::GetRenderRectangle() const
{
    RenderTexture* current = m_CurrentTarget;
    // A temporary target other than the camera's own texture, such as the filter target from
    // SetupRender, is drawn in full.
    if (current && current != GetTargetTexture())
        return Rectf(0, 0, (float)current->GetWidth(), (float)current->GetHeight());
    return GetPixelRect();
}

int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    // -1 defers to the player settings, or to the forward loop when there are none.
    if (path == -1)
        path = GetPlayerSettingsPtr() ? GetPlayerSettings().GetRenderingPath() : kRenderPathForwardLoop;
    // Forward and deferred both run the forward loop when the hardware has shaders at level 20 or
    // above, and the vertex-lit loop otherwise; other paths pass through unchanged.
    if (path == kRenderPathForwardLoop || path == kRenderPathDeferredLoop)
        return gGraphicsCaps.shaderLevel >= 20 && gGraphicsCaps.hasShaders ? kRenderPathForwardLoop
                                                                           : kRenderPathVertexLitLoop;
    return path;
}

Quarn::Material* Camera::GetSkyboxMaterial() const
{
    // The camera's own enabled Skybox with a material overrides the scene's skybox material.
    if (Quarn::GameObject* go = GetGameObjectPtr())
    {
        Skybox* skybox = go->QueryComponent<Skybox>();
        if (skybox && skybox->GetEnabled())
            if (Quarn::Material* material = skybox->GetMaterial())
                return material;
    }
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings ? settings->GetSkyboxMaterial() : nullptr;
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    // Degenerate or fully off-screen viewports and inverted clip ranges are skipped; for example,
    // a rect starting at x 1.2 is never rendered.
    if (v.width <= 0.00001f || v.height <= 0.00001f)
        return false;
    if (v.x > 1 || v.x + v.width < 0 || v.y > 1 || v.y + v.height < 0)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0 && std::fabs(m_FieldOfView) >= 1e-6f;
}

bool Camera::MustDrawToScreen(bool force) const
{
    // When a target texture is set, or the caller forces it, drawing goes to a texture.
    if (force || GetTargetTexture())
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Anti-aliasing above 1 forces screen drawing when the device supports multisampling.
    if (quality && quality->GetCurrent().antiAliasing > 1 && gGraphicsCaps.hasMultisampling)
        return true;
    // Otherwise only the depth-only and clear-nothing modes, which keep earlier colour, draw
    // straight to the screen.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

void Camera::Cull()
{
    CustomCull(GetPosition(), nullptr, true, false);
}

void Camera::CustomCull(const Vector3f& position, const Matrix4x4f* worldToClip, bool useVisibilityData, bool force)
{
    // Cleared first, so an invalid or inactive camera renders nothing left over from an earlier
    // cull.
    m_Visible.clear();
    if (!IsValidToRender())
        return;
    RenderingSection section;
    // OnPreCull is sent before the active check, so inactive cameras receive it too.
    SendMessageToGameObject(kOnPreCull);
    if ((IsActive() && GetEnabled()) || force)
    {
        if (!m_CullResults)
            m_CullResults = std::make_unique<CullResults>();
        const TimeManager* time = GetTimeManagerPtr();
        // Truncated to 16 bits, so the culling frame index wraps around.
        const uint16_t frame = time ? uint16_t(time->GetCullingFrameIndex()) : 0;
        // A caller-supplied matrix replaces the camera's own world-to-clip matrix for this cull
        // only.
        CullVisibleObjects(*m_CullResults, position, worldToClip ? *worldToClip : GetWorldToClipMatrix(),
                           GetCullingMask(), m_Intermediate.get(), m_Visible, useVisibilityData, frame);
    }
}

void Camera::Render(int flags)
{
    if (!IsValidToRender())
        return;
    {
        RenderingSection section;
        RenderManager* manager = GetRenderManagerPtr();
        if (manager)
            manager->SetCurrentCamera(this);
        // The keyword bit is looked up once and cached in a static.
        static const uint32_t softParticles = ShaderKeywordBit("SOFTPARTICLES_ON");
        SwitchShaderKeywords(0, softParticles);
        // Filter preparation is always requested, so SetupRender can redirect drawing to the
        // filter target.
        SetupRender(flags | kRenderFlagPrepareImageFilters);
        DoRender();
        RenderExtras& extras = GetRenderExtras();
        // Standalone renders run the extras even when the component is disabled.
        if ((flags & kRenderFlagStandalone) || GetEnabled())
        {
            Quarn::GameObject* go = GetGameObjectPtr();
            if (go)
            {
                Behaviour* flareLayer = static_cast<Behaviour*>(go->GetComponentByClassID(ClassID(FlareLayer)));
                if (flareLayer && flareLayer->GetEnabled())
                    extras.RenderFlares(*this);
            }
            if (manager)
                manager->InvokeOnRenderObjectCallbacks();
            // When the camera drew to the screen, the screen pixels are copied into the first
            // filter target so the filters have input.
            if (extras.HasImageFilters(*this) && MustDrawToScreen(false))
            {
                if (RenderTexture* first = extras.GetImageFiltersFirstTarget(*this))
                {
                    const RectInt r = RectfToRectInt(GetPixelRect());
                    first->GrabPixels(r.x, r.y, r.width, r.height);
                }
            }
            extras.RenderImageFilters(*this, GetTargetTexture(), false);
            // After the filters run, the current target goes back to the camera's own texture.
            m_CurrentTarget = m_TargetTexture;
            if (go)
            {
                Behaviour* guiLayer = static_cast<Behaviour*>(go->GetComponentByClassID(ClassID(GUILayer)));
                if (guiLayer && guiLayer->GetEnabled())
                    extras.RenderGUILayer(*this);
            }
        }
        else
            m_CurrentTarget = m_TargetTexture;
    }
    // Queued intermediate renderers are dropped after each render that passes the validity check.
    m_Intermediate->Clear();
}

void Camera::StandaloneRender(int flags)
{
    UpdateChangedRenderers();
    RenderManager* manager = GetRenderManagerPtr();
    // Device state is saved only when a device exists and the caller did not pass
    // kRenderFlagDontRestore.
    const bool restore = !(flags & kRenderFlagDontRestore) && IsGfxDevice();
    int viewport[4] = {0, 0, 0, 0};
    RenderTexture* savedTexture = nullptr;
    Camera* savedCamera = nullptr;
    DeviceMatrices savedMatrices;
    if (restore)
    {
        GetGfxDevice().GetViewport(viewport);
        savedTexture = RenderTexture::GetActive();
        savedCamera = manager ? manager->GetCurrentCamera() : nullptr;
        SaveDeviceMatrices(savedMatrices);
    }
    if (manager)
        manager->SetCurrentCamera(this);
    // Refreshes the aspect from the current pixel rect; this also discards an aspect set through
    // SetAspect.
    ResetAspect();
    // A forced cull runs even when the camera is inactive or disabled.
    CustomCull(GetPosition(), nullptr, true, true);
    Render(flags | kRenderFlagStandalone);
    if (restore)
    {
        if (manager)
            manager->SetCurrentCamera(savedCamera);
        // Flags 0 restore the previous camera's matrices and shader values without switching the
        // render target.
        if (savedCamera)
            savedCamera->SetupRender(0);
        RenderTexture::SetActive(savedTexture);
        GetGfxDevice().SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        LoadDeviceMatrices(savedMatrices);
    }
}

void Camera::SetupRender(int flags)
{
    RenderExtras& extras = GetRenderExtras();
    RenderTexture* filtersTarget = nullptr;
    if (flags & kRenderFlagPrepareImageFilters)
        filtersTarget = extras.PrepareImageFilters(*this, false);
    // Screen drawing uses no texture; otherwise the filter target takes precedence over the
    // camera's own texture.
    if (MustDrawToScreen(false))
        m_CurrentTarget = PPtr<RenderTexture>();
    else
        m_CurrentTarget = filtersTarget ? filtersTarget : GetTargetTexture();

    const RectInt viewport = RectfToRectInt(GetPixelRect());
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        const int values[4] = {viewport.x, viewport.y, viewport.width, viewport.height};
        // The manager records the viewport even when there is no graphics device.
        manager->SetCurrentViewport(values);
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (flags & kRenderFlagSetRenderTarget)
    {
        RenderTexture::SetActive(m_CurrentTarget);
        // Texture targets use the render rectangle, and the screen uses the camera's pixel
        // viewport.
        const Rectf rect = m_CurrentTarget ? GetRenderRectangle()
                                           : Rectf((float)viewport.x, (float)viewport.y, (float)viewport.width,
                                                   (float)viewport.height);
        const RectInt r = FlipScreenRectIfNeeded(RectfToRectInt(rect));
        device.SetViewport(r.x, r.y, r.width, r.height);
    }
    device.SetProjectionMatrix(GetProjectionMatrix().GetPtr());
    device.SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
    SetupShaderParameters();
}

void Camera::SetupShaderParameters()
{
    static const BuiltinVector cameraPos("_WorldSpaceCameraPos"), time("_Time"), sinTime("_SinTime"),
        cosTime("_CosTime"), piTime("_PiTime"), projectionParams("_ProjectionParams"), screenParams("_ScreenParams"),
        zBufferParams("_ZBufferParams");
    static const BuiltinMatrix cameraToWorld("_CameraToWorld"), worldToCamera("_WorldToCamera");
    static const int reflection = InternShaderPropertyName("_Reflection");

    const Vector3f position = GetPosition();
    cameraPos.Set(position.x, position.y, position.z, 0);
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    Matrix4x4f toWorld, toCamera;
    if (transform)
    {
        // Without a transform, both matrices stay default-constructed.
        toWorld = transform->GetPositionAndRotationMatrixTR();
        toCamera = transform->GetWorldToLocalMatrixNoScale();
    }
    cameraToWorld.Set(toWorld);
    worldToCamera.Set(toCamera);
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1, -1, 1));
    // _Reflection is the camera-to-world matrix with y mirrored.
    SetGlobalMatrix(reflection, toWorld * flipY);

    const TimeManager* timeManager = GetTimeManagerPtr();
    const float t = timeManager ? (float)timeManager->GetCurTime() : 0.0f;
    // For example, t = 40 gives _Time (2, 40, 80, 120).
    time.Set(t / 20, t, 2 * t, 3 * t);
    sinTime.Set(std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t));
    cosTime.Set(std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t));
    // Each component wraps into [0, π) for non-negative time; t = 4 gives 4 - π ≈ 0.86 in x.
    piTime.Set(Wrap(t, kPi), Wrap(2 * t, kPi), Wrap(3 * t, kPi), Wrap(4 * t, kPi));

    const float flip = IsGfxDevice() && GetGfxDevice().ReadPixelsNeedsFlip() ? -1.0f : 1.0f;
    // x is -1 when the device reads pixels flipped, and w holds the reciprocal of the far plane.
    projectionParams.Set(flip, m_NearClip, m_FarClip, 1.0f / m_FarClip);
    const Rectf pixel = GetPixelRect();
    // z and w are 1 plus the size of one pixel; an 800-pixel width gives 1.00125.
    screenParams.Set(pixel.width, pixel.height, 1 + 1 / pixel.width, 1 + 1 / pixel.height);
    // Computed in double; near 0.3 and far 1000 give a ratio ≈ 3333.3, so x ≈ -3332.3 and y ≈
    // 3333.3.
    const double ratio = double(m_FarClip) / double(m_NearClip);
    zBufferParams.Set(float(1 - ratio), float(ratio), float((1 - ratio) / m_FarClip), float(ratio / m_FarClip));
}

void Camera::DoRender()
{
    if (!IsValidToRender())
        return;
    SendMessageToGameObject(kOnPreRender);
    // Clearing happens before the render loop, so the loop draws over the cleared target.
    Clear();
    RunRenderLoop(*this, *m_RenderLoop, CalculateRenderingPath(), m_Visible);
    if (IsGfxDevice())
        GetGfxDevice().SetNormalScalingAndWinding(kNormalizationDisabled, false);
    SendMessageToGameObject(kOnPostRender);
}

void Camera::Clear()
{
    if (!IsGfxDevice())
        return;
    uint32_t flags;
    switch (m_ClearFlags)
    {
    case kClearNothing:
        return;
    case kClearDepthOnly:
        flags = kClearDepth | kClearStencil;
        break;
    case kClearSkybox:
        // With a skybox material, only depth and stencil are cleared and RenderSkybox supplies the
        // colour; without one, the background colour clears everything.
        flags = GetSkyboxMaterial() ? kClearDepth | kClearStencil : kClearAll;
        break;
    default:
        flags = kClearAll;
        break;
    }
    GfxDevice& device = GetGfxDevice();
    const RectInt r = FlipScreenRectIfNeeded(RectfToRectInt(GetRenderRectangle()));
    // Scissored to the render rectangle, so cameras sharing the screen clear only their own area.
    device.SetScissorRect(r.x, r.y, r.width, r.height);
    const float color[4] = {m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a};
    device.Clear(flags, color, 1.0f, 0);
    device.DisableScissor();
}

void Camera::RenderSkybox()
{
    // Only cameras that clear to a skybox draw one.
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Quarn::Material* material = GetSkyboxMaterial())
        Skybox::RenderSkybox(material, *this);
}

namespace
{
bool CameraProject(const Camera& camera, const Vector3f& point, Vector3f& out)
{
    const RectInt viewport = RectfToRectInt(camera.GetPixelRect());
    Vector3f clip;
    if (!camera.GetWorldToClipMatrix().PerspectiveMultiplyPoint3(point, clip))
    {
        out = Vector3f::zero;
        return false;
    }
    // Clip space -1..1 maps onto the pixel viewport; clip x 0 on a viewport at 0 with width 800
    // gives 400.
    out.x = viewport.x + (clip.x + 1) * viewport.width * 0.5f;
    out.y = viewport.y + (clip.y + 1) * viewport.height * 0.5f;
    const Matrix4x4f toWorld = camera.GetCameraToWorldMatrix();
    // z is the distance along the view direction, positive in front of the camera.
    out.z = -Dot(toWorld.GetAxisZ(), point - camera.GetPosition());
    return true;
}

bool CameraUnProject(const Camera& camera, const Vector3f& screen, Vector3f& out)
{
    const RectInt viewport = RectfToRectInt(camera.GetPixelRect());
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert(camera.GetWorldToClipMatrix(), clipToWorld);
    const Vector3f normalized(viewport.width ? (screen.x - viewport.x) * 2.0f / viewport.width - 1 : -1,
                              viewport.height ? (screen.y - viewport.y) * 2.0f / viewport.height - 1 : -1, 0.95f);
    Vector3f world;
    if (!clipToWorld.PerspectiveMultiplyPoint3(normalized, world))
    {
        out = Vector3f::zero;
        return false;
    }
    const Vector3f position = camera.GetPosition();
    const Vector3f axis = camera.GetCameraToWorldMatrix().GetAxisZ();
    // The depth of that point along the view direction; near zero it cannot be rescaled, so the
    // call fails.
    const float measured = -Dot(axis, world - position);
    if (std::fabs(measured) < 1e-6f)
    {
        out = Vector3f::zero;
        return false;
    }
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    // A bottom row of (0,0,0,1) marks an affine, that is orthographic, projection.
    const bool perspective = !(projection.Get(3, 0) == 0 && projection.Get(3, 1) == 0 && projection.Get(3, 2) == 0 &&
                               projection.Get(3, 3) == 1);
    if (perspective)
        out = position + (world - position) * (screen.z / measured);
    else
        out = world - axis * (measured - screen.z) * -1.0f;
    return true;
}
} // namespace

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    Vector3f out;
    const bool result = CameraProject(*this, point, out);
    if (ok)
        *ok = result;
    return out;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, bool* ok) const
{
    Vector3f out;
    const bool result = CameraUnProject(*this, point, out);
    if (ok)
        *ok = result;
    return out;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect();
    // A zero-size rect gives 0 for that axis instead of dividing by zero.
    return Vector3f(r.width ? (point.x - r.x) / r.width : 0, r.height ? (point.y - r.y) / r.height : 0, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect();
    return Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    // No failure is reported here; a failed projection gives a zero screen point before the
    // conversion.
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Ray Camera::ScreenPointToRay(const Vector2f& point) const
{
    bool okNear = false, okFar = false;
    // Points at the near plane and one unit beyond it give the ray's direction.
    const Vector3f a = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip), &okNear);
    const Vector3f b = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1), &okFar);
    if (okNear && okFar)
        return Ray{a, NormalizeSafe(b - a)};
    // When unprojection fails, the ray starts at the camera and points along world +z.
    return Ray{GetPosition(), Vector3f(0, 0, 1)};
}

Camera* GetCurrentCameraPtr()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager ? manager->GetCurrentCamera() : nullptr;
}
