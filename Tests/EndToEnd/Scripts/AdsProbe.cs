using QuarnEngine;

// The ad tests' script: sets the banner behaviour beside it to the bottom edge, show/hide events
// and portrait following before it starts, logs every update with the real time (so a pause shows as a gap), and
// captures "shot.png" at the update QUARN_E2E_ADS_SHOT names.
public class AdsProbe : MonoBehaviour
{
    int updates;
    int shotAt = -1;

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
        string shot = System.Environment.GetEnvironmentVariable("QUARN_E2E_ADS_SHOT");
        if (!string.IsNullOrEmpty(shot))
            shotAt = int.Parse(shot);
    }

    string lastOrientation;

    void Update()
    {
        updates++;
        string orientation = "screen " + (int)Screen.orientation + " device " + (int)Input.deviceOrientation;
        if (orientation != lastOrientation)
            Debug.Log("AdsProbe " + orientation);
        lastOrientation = orientation;
        Debug.Log("AdsProbe update " + Time.realtimeSinceStartup.ToString("F3"));
        if (updates == shotAt)
        {
            Application.CaptureScreenshot("shot.png");
            Debug.Log("AdsProbe asked for a screenshot");
        }
    }
}
