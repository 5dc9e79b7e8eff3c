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
        int W = Screen.width;
        leftTouch = -1;
        leftZone = new Rect(0, 60, 240, 240);
        flipper1Pressed = false;
        rightTouch = -1;
        rightZone = new Rect(checked(W - 240), 60, 240, 240);
        flipper2Pressed = false;
        plungerTouch = -1;
        plungerZone = new Rect(W * 0.5f - 120, 60, 240, 240);
        plungerPulled = false;
        shakeThreshold = shakeThreshold * shakeThreshold;
        lowPassValue = Input.acceleration;
        nudgeRequested = false;
    }

    void Update()
    {
        int n = Input.touchCount;
        if (n < 1)
        {
            flipper1Pressed = flipper2Pressed = plungerPulled = false;
            leftTouch = rightTouch = plungerTouch = -1;
        }
        else
        {
            for (int i = 0; i < n; i++)
            {
                Touch t = Input.GetTouch(i);
                int finger = t.fingerId;
                if (t.phase == TouchPhase.Began)
                {
                    if (leftZone.Contains(t.position)) { leftTouch = finger; flipper1Pressed = true; }
                    if (rightZone.Contains(t.position)) { rightTouch = finger; flipper2Pressed = true; }
                    if (plungerZone.Contains(t.position)) { plungerTouch = finger; plungerPulled = true; }
                }
                if (t.phase == TouchPhase.Ended || t.phase == TouchPhase.Canceled)
                {
                    if (leftTouch == finger) { flipper1Pressed = false; leftTouch = -1; }
                    if (rightTouch == finger) { flipper2Pressed = false; rightTouch = -1; }
                    if (plungerTouch == finger) { plungerPulled = false; plungerTouch = -1; }
                }
            }
        }
        if (Application.loadedLevelName == ContentNames.LevelPlay)
        {
            acceleration = Input.acceleration;
            lowPassValue = Vector3.Lerp(lowPassValue, acceleration, lowPassFactor);
            deltaAcceleration = acceleration - lowPassValue;
            if (deltaAcceleration.sqrMagnitude >= shakeThreshold)
                nudgeRequested = true;
        }
    }

    void OnGUI()
    {
        if (!GameState.showTouchZones || !GameState.isRunning)
            return;
        int W = Screen.width, H = Screen.height;
        GUI.skin = zoneSkin;
        GUI.Label(new Rect(W - 240, H - 240 - 60, 240, 240), zoneTexture);
        GUI.Label(new Rect(0, H - 240 - 60, 240, 240), zoneTexture);
    }
}
