/*
 * Declares the camera component: serialized settings held as public fields, three cached matrices,
 * per-camera culling state and the frame entry points. The world-to-camera, projection and
 * world-to-clip matrices are mutable caches with one dirty flag each, so const getters can rebuild
 * them on demand. TransformChanged and MarkProjectionDirty both also dirty world-to-clip because
 * it depends on the other two. Culling results, intermediate renderers and render-loop state are
 * held through unique_ptr, so the camera owns them and they are destroyed with it.
 */
#pragma once
// A camera: projection, viewport, layers and clearing, and one camera's frame (cull, set up the
// device, clear, draw the scene, then flares, render-object scripts, image filters and GUI layers).
#include <memory>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class RenderTexture;
class IntermediateRenderers;
struct RenderLoopContext;
namespace Quarn
{
class Material;
}

struct Ray
{
    Vector3f origin;
    Vector3f direction;
};

class Camera : public Behaviour
{
    REGISTER_DERIVED_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE(Camera)
public:
    // Values start at 1, not 0; they are stored in the unsigned m_ClearFlags, which SetClearFlags
    // fills without any range check.
    enum ClearMode
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };
    // Powers of two, meant to be OR-ed together into the int flags taken by Render,
    // StandaloneRender and SetupRender.
    enum RenderFlag
    {
        kRenderFlagStandalone = 1,
        kRenderFlagSetRenderTarget = 2,
        kRenderFlagPrepareImageFilters = 4,
        kRenderFlagDontRestore = 8,
    };

    Camera(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Camera() override;
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int awakeMode) override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;
    uint32_t GetMessageInterestMask() const override;

    // Setters
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetClearFlags(int flags) { m_ClearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetOrthographic(bool ortho);
    void SetOrthographicSize(float size);
    void SetNear(float value);
    void SetFar(float value);
    void SetFov(float value);
    void SetAspect(float aspect);
    void ResetAspect();
    void SetDepth(float depth);
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void ResetProjectionMatrix();
    void SetTargetTexture(RenderTexture* texture);
    void SetRenderingPath(int path) { m_RenderingPath = path; }

    // Queries
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    int GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetFov() const { return m_FieldOfView; }
    float GetAspect() const { return m_Aspect; }
    float GetDepth() const { return m_Depth; }
    int GetRenderingPathSetting() const { return m_RenderingPath; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    RenderTexture* GetTargetTexture() const;
    RenderTexture* GetCurrentTargetTexture() const;
    Vector3f GetPosition() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    Matrix4x4f CalculateProjectionWithNear(float nearPlane) const;
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    // Returns a reference into the mutable cache: it stays valid as long as the camera lives, but
    // its contents change whenever the cache is rebuilt, so callers that need a stable value keep
    // a copy.
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Rectf GetPixelRect() const;
    Rectf GetRenderRectangle() const;
    int CalculateRenderingPath() const;
    Quarn::Material* GetSkyboxMaterial() const;
    bool IsValidToRender() const;
    bool MustDrawToScreen(bool force) const;
    const VisibleNodes& GetVisibleNodes() const { return m_Visible; }
    // Dereferences m_Intermediate without a check, so it must hold an object when this is called.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_Intermediate; }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    // Frame
    void Cull();
    void CustomCull(const Vector3f& position, const Matrix4x4f* worldToClip, bool useVisibilityData, bool force);
    void Render(int flags);
    void StandaloneRender(int flags);
    void SetupRender(int flags);
    void DoRender();
    void Clear();
    void RenderSkybox();
    void SetupShaderParameters();

    // Conversions
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Ray ScreenPointToRay(const Vector2f& point) const;

    // Serialized
    unsigned m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    // Layer bits, read and written through m_Bits; CullVisibleObjects walks the scene only when
    // the mask it receives is non-zero.
    BitField m_CullingMask;
    int m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;

private:
    // Moving the camera changes world-to-camera and hence world-to-clip; the projection stays
    // valid.
    void TransformChanged() { m_DirtyWorldToCamera = m_DirtyWorldToClip = true; }
    // A projection change leaves world-to-camera valid but invalidates world-to-clip, which
    // combines the two.
    void MarkProjectionDirty() { m_DirtyProjection = m_DirtyWorldToClip = true; }
    void ReaddToManager();
    void UpgradeClearFlags();

    // Starts at 1, a square aspect, until something sets it.
    float m_Aspect = 1;
    // Mutable so const getters can rebuild them; each matrix is valid only while its dirty flag
    // below is false.
    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    // All three flags start dirty, so the first getter call computes each matrix.
    mutable bool m_DirtyWorldToCamera = true;
    mutable bool m_DirtyProjection = true;
    mutable bool m_DirtyWorldToClip = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitAspect = true;
    bool m_Registered = false;
    VisibleNodes m_Visible;
    // CullResults cannot be copied and registers itself in the culler's global set for its whole
    // lifetime, so FlushCullerCaches can empty this camera's list while the camera exists.
    std::unique_ptr<CullResults> m_CullResults;
    std::unique_ptr<IntermediateRenderers> m_Intermediate;
    std::unique_ptr<RenderLoopContext> m_RenderLoop;
    PPtr<RenderTexture> m_CurrentTarget;
    ImageFilters m_ImageFilters;
};

Camera* GetCurrentCameraPtr();
