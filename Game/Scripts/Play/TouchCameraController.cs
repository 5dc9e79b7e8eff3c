using QuarnEngine;
using QuarnGame;

// The play camera: flies in, then follows the ball; one finger tilts the view, two zoom.
public class TouchCameraController : OrbitCamera
{
    public static float yaw;
    public static float pitch;

    protected override float Yaw { get { return yaw; } set { yaw = value; } }
    protected override float Pitch { get { return pitch; } set { pitch = value; } }

    void Start()
    {
        SetUpCommon(300, 360);
    }

    // A second ball held by a catcher (kinematic) does not pull the view.
    protected override bool UsesSecondBall()
    {
        Rigidbody body = secondBall.GetComponent<Rigidbody>();
        return body == null || !body.isKinematic;
    }

    void Update()
    {
        if (GameState.editorPanelD || !GameState.isRunning)
            return;
        int n = Input.touchCount;
        if (TouchStarts(n))
            touchActive = true;
        if (n == 1 && touchActive && Input.GetTouch(0).phase == TouchPhase.Moved)
            pitchInput = Input.GetTouch(0).deltaPosition.y * -0.03f;
        ReadPinch(n);
        if (n == 0)
        {
            touchActive = false;
            lastPinch = zoomInput = pitchInput = 0;
        }
        if (RunFocusModes())
            return;
        if (GameState.viewReady)
            Follow(1);
        else
            Intro(1, false);
    }
}
