using QuarnEngine;
using QuarnGame;

// The layout editor's camera: a free view (keys pan, one finger orbits, two zoom, a key toggles a
// top view) while the table stands still, and the ball-following camera during test play.
public class CameraController : OrbitCamera
{
    public static float yaw;
    public static float pitch;
    public static bool touchBlocked;

    bool editorReady;
    bool editorDirty;
    float yawInput;

    protected override float Yaw { get { return yaw; } set { yaw = value; } }
    protected override float Pitch { get { return pitch; } set { pitch = value; } }

    static bool AnyPanelOpen()
    {
        return GameState.editorPanelA || GameState.editorPanelB || GameState.editorPanelC || GameState.editorPanelD;
    }

    void Start()
    {
        SetUpCommon(100, 160);
    }

    void ReadTouches()
    {
        if (touchBlocked || GameState.isRunning || AnyPanelOpen())
            return;
        int n = Input.touchCount;
        if (TouchStarts(n))
            touchActive = true;
        if (n == 1 && touchActive && Input.GetTouch(0).phase == TouchPhase.Moved)
        {
            Vector2 delta = Input.GetTouch(0).deltaPosition;
            yawInput = delta.x * 0.06f;
            pitchInput = delta.y * -0.06f;
        }
        ReadPinch(n);
        if (n == 0)
        {
            touchActive = false;
            lastPinch = zoomInput = pitchInput = yawInput = 0;
        }
    }

    static bool ShiftHeld() { return Input.GetKey(303) || Input.GetKey(304); }

    void Pan(float r)
    {
        if (ShiftHeld())
            return;
        Vector3 p = pivot.position;
        float step = r * 0.25f;
        if (Input.GetKey(ContentNames.Input.PanForwardKey)) { p += pivot.forward * step; editorDirty = true; }
        if (Input.GetKey(ContentNames.Input.PanBackKey)) { p -= pivot.forward * step; editorDirty = true; }
        if (Input.GetKey(ContentNames.Input.PanLeftKey)) { p -= pivot.right * step; editorDirty = true; }
        if (Input.GetKey(ContentNames.Input.PanRightKey)) { p += pivot.right * step; editorDirty = true; }
        p.x = Mathf.Clamp(p.x, -7, 7);
        p.z = Mathf.Clamp(p.z, -16, 16);
        pivot.position = p;
    }

    void Update()
    {
        if (GameState.editorPanelD || GameState.editorPanelA || GameState.editorPanelB)
            return;
        ReadTouches();
        if (RunFocusModes())
            return;
        Camera main = Camera.main;
        float r = Rate();
        if (!GameState.isRunning && main != null && main.orthographic)
        {
            Pan(r);
            pitch = 90;
            yaw += r * yawInput * 0.6f;
            distance = Mathf.Clamp(distance + r * 0.25f * zoomInput, 25, 55);
            main.orthographicSize = distance * 30 / 55;
            ApplyPose(pivot.position);
            pivot.rotation = Quaternion.Euler(0, yaw, 0);
            if (Input.GetKeyDown(ContentNames.Input.ViewToggleKey) || pitchInput != 0)
                main.orthographic = false;
        }
        else if (!GameState.isRunning)
        {
            if (!editorReady || Input.GetKeyDown(27))
            {
                pivot.position = Vector3.zero;
                editorReady = editorDirty = true;
            }
            Pan(r);
            yaw += r * yawInput * 0.6f;
            pitch = ClampAngle(pitch + r * pitchInput * 0.6f, 40, 90);
            distance += r * 0.25f * zoomInput;
            distance += -(Input.GetAxis(ContentNames.Input.ZoomAxis) * Time.deltaTime * 5) * Mathf.Abs(distance);
            if (distance != lastDistance || yaw != lastYaw || pitch != lastPitch || editorDirty)
            {
                distance = Mathf.Max(Mathf.Min(distance, 55), minDistance);
                ApplyPose(pivot.position);
                pivot.rotation = Quaternion.Euler(0, yaw, 0);
                editorDirty = false;
            }
            lastYaw = yaw;
            lastPitch = pitch;
            lastDistance = distance;
            if (Input.GetKeyDown(ContentNames.Input.ViewToggleKey) && main != null)
                main.orthographic = true;
        }
        else if (GameState.viewReady)
        {
            editorReady = false;
            Follow(1);
        }
        else
        {
            Intro(3, true);
        }
    }
}
