using System.Collections;
using QuarnEngine;
using QuarnGame;

// A flat mirror: whenever a camera is about to draw the object, a hidden camera renders the scene
// mirrored in the object's plane into a square texture, which the object's materials project with
// the matrix handed to them. Engine messages drive it; no script calls it.
public class ReflectionCamera : MonoBehaviour
{
    // The layer that mirrored views never draw (the mirrors themselves live on it).
    const int HiddenLayerMask = 16;
    const int HiddenCameraFlags = 13;
    const int TextureFlags = 4;

    public bool lowerPixelLights = true;
    public int mirrorTextureSize = 256;
    public float planeOffset = 0.07f;
    public int mirrorLayers = -1;

    public Hashtable mirrorCameras = new Hashtable();
    public RenderTexture mirrorTexture;
    public int createdTextureSize;
    Material[] materials;

    // Set while any mirror renders its view, so that mirrors seen in a mirror draw no further view.
    public static bool rendering;

    void OnWillRenderObject()
    {
        Renderer r = renderer;
        if (!enabled || !r || !r.sharedMaterial || !r.enabled)
            return;
        Camera viewer = Camera.current;
        if (!viewer)
            return;
        RenderMirror(viewer);
    }

    // Renders the mirrored view for one viewing camera and hands it to the materials.
    public void RenderMirror(Camera viewer)
    {
        if (rendering)
            return;
        Renderer r = renderer;

        // Everything changed below is put back on every exit: a failed render must not leave the
        // flag raised (no mirror would render again), fewer lights or reversed winding behind.
        rendering = true;
        int pixelLights = QualitySettings.pixelLightCount;
        bool lightsChanged = false;
        bool windingChanged = false;
        try
        {
            Camera hidden;
            PrepareTargets(viewer, out hidden);
            Vector3 p = transform.position;
            Vector3 n = transform.up;
            if (lowerPixelLights)
            {
                lightsChanged = true;
                QualitySettings.pixelLightCount = 0;
            }
            CopyCameraSettings(viewer, hidden);

            float d = -Vector3.Dot(n, p) - planeOffset;
            Matrix4x4 mirror = Matrix4x4.zero;
            BuildMirrorMatrix(ref mirror, new Vector4(n.x, n.y, n.z, d));
            Vector3 eye = mirror.MultiplyPoint(viewer.transform.position);
            hidden.worldToCameraMatrix = viewer.worldToCameraMatrix * mirror;

            Vector4 clip = PlaneInCameraSpace(hidden, p, n, 1.0f);
            Matrix4x4 projection = viewer.projectionMatrix;
            ApplyObliqueClip(ref projection, clip);
            hidden.projectionMatrix = projection;
            hidden.cullingMask = mirrorLayers & ~HiddenLayerMask;
            hidden.targetTexture = mirrorTexture;

            windingChanged = true;
            GL.SetRevertBackfacing(true);
            Transform ht = hidden.transform;
            ht.position = eye;
            Vector3 angles = viewer.transform.eulerAngles;
            ht.eulerAngles = new Vector3(0.0f, angles.y, angles.z);
            hidden.Render();
            ht.position = viewer.transform.position;
            GL.SetRevertBackfacing(false);
            windingChanged = false;

            // Reading the list makes a new array, so it is read again only when the renderer's
            // material was swapped (a new skin), not on every frame the mirror draws.
            Material first = r.sharedMaterial;
            if (materials == null || materials.Length == 0 || materials[0] != first)
                materials = r.sharedMaterials;
            foreach (Material m in materials)
            {
                if (m.HasProperty(ContentNames.Meshes.MirrorTextureProperty))
                    m.SetTexture(ContentNames.Meshes.MirrorTextureProperty, mirrorTexture);
            }

            Matrix4x4 bias = Matrix4x4.TRS(new Vector3(0.5f, 0.5f, 0.5f), Quaternion.identity, new Vector3(0.5f, 0.5f, 0.5f));
            Vector3 scale = transform.lossyScale;
            Matrix4x4 model = transform.localToWorldMatrix
                * Matrix4x4.Scale(new Vector3(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
            Matrix4x4 projector = bias * viewer.projectionMatrix * viewer.worldToCameraMatrix * model;
            foreach (Material m in materials)
                m.SetMatrix(ContentNames.Meshes.MirrorMatrixProperty, projector);
        }
        finally
        {
            if (windingChanged)
                GL.SetRevertBackfacing(false);
            if (lightsChanged)
                QualitySettings.pixelLightCount = pixelLights;
            rendering = false;
        }
    }

    void OnDisable()
    {
        if (mirrorTexture)
        {
            DestroyImmediate(mirrorTexture);
            mirrorTexture = null;
        }
        foreach (DictionaryEntry entry in mirrorCameras)
        {
            Camera hidden = entry.Value as Camera;
            if (hidden)
                DestroyImmediate(hidden.gameObject);
        }
        mirrorCameras.Clear();
    }

    public void PrepareTargets(Camera viewer, out Camera hidden)
    {
        if (!mirrorTexture || createdTextureSize != mirrorTextureSize)
        {
            if (mirrorTexture)
                DestroyImmediate(mirrorTexture);
            mirrorTexture = new RenderTexture(mirrorTextureSize, mirrorTextureSize, 16);
            mirrorTexture.name = ContentNames.Meshes.MirrorTexturePrefix + GetInstanceID().ToString(System.Globalization.CultureInfo.InvariantCulture);
            mirrorTexture.isPowerOfTwo = true;
            mirrorTexture.hideFlags = TextureFlags;
            createdTextureSize = mirrorTextureSize;
        }

        hidden = mirrorCameras[viewer] as Camera;
        if (hidden)
            return;
        string name = ContentNames.Meshes.MirrorCameraPrefix
            + GetInstanceID().ToString(System.Globalization.CultureInfo.InvariantCulture)
            + ContentNames.Meshes.MirrorCameraMiddle
            + viewer.GetInstanceID().ToString(System.Globalization.CultureInfo.InvariantCulture);
        GameObject go = new GameObject(name, typeof(Camera), typeof(Skybox));
        hidden = go.camera;
        hidden.enabled = false;
        hidden.transform.position = transform.position;
        hidden.transform.rotation = transform.rotation;
        go.AddComponent(ContentNames.Meshes.MirrorCameraExtraComponent);
        go.hideFlags = HiddenCameraFlags;
        mirrorCameras[viewer] = hidden;
    }

    public void CopyCameraSettings(Camera source, Camera destination)
    {
        if (!destination)
            return;
        destination.clearFlags = source.clearFlags;
        destination.backgroundColor = source.backgroundColor;
        if (source.clearFlags == CameraClearFlags.Skybox)
        {
            Skybox from = source.GetComponent(typeof(Skybox)) as Skybox;
            Skybox to = destination.GetComponent(typeof(Skybox)) as Skybox;
            if (to)
            {
                if (!from || !from.material)
                {
                    to.enabled = false;
                }
                else
                {
                    to.enabled = true;
                    to.material = from.material;
                }
            }
        }
        destination.farClipPlane = source.farClipPlane;
        destination.nearClipPlane = source.nearClipPlane;
        destination.orthographic = source.orthographic;
        destination.fieldOfView = source.fieldOfView;
        destination.aspect = source.aspect;
        destination.orthographicSize = source.orthographicSize;
    }

    public Vector4 PlaneInCameraSpace(Camera camera, Vector3 position, Vector3 normal, float side)
    {
        Vector3 offsetPosition = position + normal * planeOffset;
        Matrix4x4 w = camera.worldToCameraMatrix;
        Vector3 q = w.MultiplyPoint(offsetPosition);
        Vector3 m = w.MultiplyVector(normal).normalized * side;
        return new Vector4(m.x, m.y, m.z, -Vector3.Dot(q, m));
    }

    // Makes the plane the projection's near clip plane, so that nothing behind the mirror shows
    // in the mirrored view.
    public static void ApplyObliqueClip(ref Matrix4x4 projection, Vector4 plane)
    {
        Vector4 corner = projection.inverse * new Vector4(SignOf(plane.x), SignOf(plane.y), 1.0f, 1.0f);
        Vector4 c = plane * (2.0f / Vector4.Dot(plane, corner));
        projection.m20 = c.x - projection.m30;
        projection.m21 = c.y - projection.m31;
        projection.m22 = c.z - projection.m32;
        projection.m23 = c.w - projection.m33;
    }

    public static void BuildMirrorMatrix(ref Matrix4x4 m, Vector4 plane)
    {
        float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
        m.m00 = 1.0f - 2.0f * a * a; m.m01 = -2.0f * a * b; m.m02 = -2.0f * a * c; m.m03 = -2.0f * a * d;
        m.m10 = -2.0f * a * b; m.m11 = 1.0f - 2.0f * b * b; m.m12 = -2.0f * b * c; m.m13 = -2.0f * b * d;
        m.m20 = -2.0f * a * c; m.m21 = -2.0f * b * c; m.m22 = 1.0f - 2.0f * c * c; m.m23 = -2.0f * c * d;
        m.m30 = 0.0f; m.m31 = 0.0f; m.m32 = 0.0f; m.m33 = 1.0f;
    }

    public static float SignOf(float value)
    {
        if (value > 0.0f)
            return 1.0f;
        if (value < 0.0f)
            return -1.0f;
        return 0.0f;
    }
}
