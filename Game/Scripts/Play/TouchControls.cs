using QuarnEngine;
using QuarnGame;

// Touch zones for the flippers and the plunger, and the shake that nudges the table.
public class TouchControls : MonoBehaviour
{
    public static bool flipper1Pressed;
    public static bool flipper2Pressed;
    public static bool plungerPulled;
    public static bool nudgeRequested;

    public Texture zoneTexture;
    public GUISkin zoneSkin;
    Rect leftZone;
    Rect rightZone;
    Rect plungerZone;
    // The finger that pressed each zone (its fingerId), -1 when none. Indices into the frame's touch
    // list shift when another finger lifts, so the zones follow fingers, not positions in the list.
    int leftTouch = -1;
    int rightTouch = -1;
    int plungerTouch = -1;
    public float accelerometerUpdateInterval = 1.0f / 60.0f;
    public float lowPassKernelWidth = 1.0f;
    public float shakeThreshold = 2.0f;
    float lowPassFactor;
    Vector3 lowPassValue;
    Vector3 acceleration;
    Vector3 deltaAcceleration;

    void Awake()
    {
        lowPassFactor = accelerometerUpdateInterval / lowPassKernelWidth;
    }

    void Start()
    {
        SetZones(Screen.width);
        StartMotion(Input.acceleration);
    }

    // The shake test starts from the device's present acceleration, with no nudge asked for.
    public void StartMotion(Vector3 present)
    {
        shakeThreshold = shakeThreshold * shakeThreshold;
        lowPassValue = present;
        nudgeRequested = false;
    }

    // The three zones for a screen W pixels wide, all released.
    public void SetZones(int W)
    {
        leftTouch = -1;
        leftZone = new Rect(0, 60, 240, 240);
        flipper1Pressed = false;
        rightTouch = -1;
        rightZone = new Rect(checked(W - 240), 60, 240, 240);
        flipper2Pressed = false;
        plungerTouch = -1;
        plungerZone = new Rect(W * 0.5f - 120, 60, 240, 240);
        plungerPulled = false;
    }

    void Update()
    {
        int n = Input.touchCount;
        if (n < 1)
            ReleaseAll();
        for (int i = 0; i < n; i++)
        {
            Touch t = Input.GetTouch(i);
            ApplyTouch(t.position, t.phase, t.fingerId);
        }
        if (Application.loadedLevelName == ContentNames.Levels.LevelPlay)
            ApplyAcceleration(Input.acceleration);
    }

    // A frame without touches: nothing is held.
    public void ReleaseAll()
    {
        flipper1Pressed = flipper2Pressed = plungerPulled = false;
        leftTouch = rightTouch = plungerTouch = -1;
    }

    // One touch of the frame: a finger that begins in a zone presses it, and the zone follows that
    // finger until it lifts. Moving into or out of a zone changes nothing.
    public void ApplyTouch(Vector2 position, TouchPhase phase, int finger)
    {
        if (phase == TouchPhase.Began)
        {
            if (leftZone.Contains(position)) { leftTouch = finger; flipper1Pressed = true; }
            if (rightZone.Contains(position)) { rightTouch = finger; flipper2Pressed = true; }
            if (plungerZone.Contains(position)) { plungerTouch = finger; plungerPulled = true; }
        }
        if (phase == TouchPhase.Ended || phase == TouchPhase.Canceled)
        {
            if (leftTouch == finger) { flipper1Pressed = false; leftTouch = -1; }
            if (rightTouch == finger) { flipper2Pressed = false; rightTouch = -1; }
            if (plungerTouch == finger) { plungerPulled = false; plungerTouch = -1; }
        }
    }

    // This frame's acceleration against its slow average: a jolt of the threshold or more asks for
    // a nudge (the table controller clears the request when it acts on it).
    public void ApplyAcceleration(Vector3 sample)
    {
        acceleration = sample;
        lowPassValue = Vector3.Lerp(lowPassValue, acceleration, lowPassFactor);
        deltaAcceleration = acceleration - lowPassValue;
        if (deltaAcceleration.sqrMagnitude >= shakeThreshold)
            nudgeRequested = true;
    }

    // The hints are drawn only during play, and only when the option asks for them.
    public static bool ShowsHints()
    {
        return GameState.showTouchZones && GameState.isRunning;
    }

    void OnGUI()
    {
        if (!ShowsHints())
            return;
        int W = Screen.width, H = Screen.height;
        GUI.skin = zoneSkin;
        GUI.Label(new Rect(W - 240, H - 240 - 60, 240, 240), zoneTexture);
        GUI.Label(new Rect(0, H - 240 - 60, 240, 240), zoneTexture);
    }
}
