using QuarnEngine;

// Puts the ad network's banner up when its scene starts and turns it with the device.
public class AdNetworkBannerBehaviour : MonoBehaviour
{
    public bool bannerOnBottom = true;
    public bool keepAfterStart = true;
    public bool landscape = true;
    public float refreshTime = 30f;

    void Start()
    {
        AdNetworkBinding.Start();
        AdNetworkBinding.ShowBanner(bannerOnBottom);
        AdNetworkBinding.SetRefreshTime(refreshTime);
        if (landscape)
            AdNetworkBinding.RotateToOrientation(3);
        if (!keepAfterStart)
            Object.Destroy(gameObject);
    }

    void Update()
    {
        int device = (int)Input.deviceOrientation;
        if ((int)Screen.orientation == device)
            return;
        if ((landscape && (device == 3 || device == 4)) || (!landscape && (device == 1 || device == 2)))
        {
            AdNetworkBinding.RotateToOrientation(device);
            Screen.orientation = (ScreenOrientation)device;
        }
    }
}
