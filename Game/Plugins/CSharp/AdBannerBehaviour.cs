using QuarnEngine;

// Puts the system ad banner up when its scene starts and turns it with the device.
public class AdBannerBehaviour : MonoBehaviour
{
    public bool bannerOnBottom = true;
    public bool keepAfterStart = true;
    public bool fireHideShowEvents = false;
    public bool followLandscape = true;
    public bool followPortrait = false;

    void Start()
    {
        AdBinding.CreateAdBanner(bannerOnBottom);
        AdBinding.RotateToOrientation(3);
        if (fireHideShowEvents)
        {
            Object.DontDestroyOnLoad(this);
            AdBinding.FireHideShowEvents(true);
            AdManager.adViewDidShowEvent += LogShown;
        }
        if (!keepAfterStart && !fireHideShowEvents)
            Object.Destroy(gameObject);
    }

    void LogShown(bool shown)
    {
        Debug.Log("ad banner shown: " + (shown ? "1" : "0"));
    }

    void Update()
    {
        int device = (int)Input.deviceOrientation;
        if ((int)Screen.orientation == device)
            return;
        if ((followLandscape && (device == 3 || device == 4)) || (followPortrait && (device == 1 || device == 2)))
        {
            AdBinding.RotateToOrientation(device);
            Screen.orientation = (ScreenOrientation)device;
        }
    }
}
