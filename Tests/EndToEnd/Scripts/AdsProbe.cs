using QuarnEngine;

// The ad tests' script: sets the banner behaviours beside it to the bottom edge (the system one with
// show/hide events and portrait following, the network one in portrait) before they start, logs every update with the real time (so a pause shows as a gap), and
// with QUARN_E2E_ADS_SHOT=N captures "shot.png" N updates after the screen came back to portrait from
// upside down.
public class AdsProbe : MonoBehaviour
{
    int shotAfter = -1;
    bool wasUpsideDown;
    int backInPortrait = -1;

    void Awake()
    {
        AdBannerBehaviour banner = GetComponent<AdBannerBehaviour>();
        if (banner != null)
        {
            // The builder writes no script fields, so the behaviour's are set here.
            banner.bannerOnBottom = true;
            banner.keepAfterStart = true;
            banner.fireHideShowEvents = true;
            banner.followLandscape = false;
            banner.followPortrait = true;
        }
        network = GetComponent<AdNetworkBannerBehaviour>();
        if (network != null)
        {
            network.bannerOnBottom = true;
            network.keepAfterStart = true;
            network.landscape = false;
            network.refreshTime = 30f;
            AdNetworkBinding.LogEvent(7, "Game", "probe awake", null, true);
        }
        try
        {
            AdManager.AddHandler(new System.Action<int>(delegate(int ignored) {}));
            Debug.Log("AdsProbe handler of another type accepted");
        }
        catch (System.InvalidCastException)
        {
            Debug.Log("AdsProbe handler of another type refused");
        }
        string shot = System.Environment.GetEnvironmentVariable("QUARN_E2E_ADS_SHOT");
        if (!string.IsNullOrEmpty(shot))
            shotAfter = int.Parse(shot);
    }

    string lastOrientation;

    AdNetworkBannerBehaviour network;

    void Update()
    {
        string orientation = "screen " + (int)Screen.orientation + " device " + (int)Input.deviceOrientation;
        if (orientation != lastOrientation)
            Debug.Log("AdsProbe " + orientation);
        lastOrientation = orientation;
        Debug.Log("AdsProbe update " + Time.realtimeSinceStartup.ToString("F3"));
        if (Screen.orientation == ScreenOrientation.PortraitUpsideDown)
            wasUpsideDown = true;
        else if (wasUpsideDown && Screen.orientation == ScreenOrientation.Portrait && backInPortrait < 0)
            backInPortrait = 0;
        if (network != null && backInPortrait < 0)
            backInPortrait = 0;  // the network banner turns with nothing: shoot from the start
        if (backInPortrait >= 0 && backInPortrait++ == shotAfter)
        {
            Application.CaptureScreenshot("shot.png");
            Debug.Log("AdsProbe asked for a screenshot");
        }
    }
}
