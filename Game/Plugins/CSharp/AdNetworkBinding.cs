using System.Runtime.InteropServices;
using QuarnEngine;

// The ad network's banner and analytics, through the native plug-in functions; device player only.
public static class AdNetworkBinding
{
    [DllImport("__Internal")] static extern void _adNetworkStart();
    [DllImport("__Internal")] static extern void _adNetworkSetRefreshTime(float seconds);
    [DllImport("__Internal")] static extern void _adNetworkShowBanner([MarshalAs(UnmanagedType.I1)] bool bottom);
    [DllImport("__Internal")] static extern void _adNetworkHideBanner();
    [DllImport("__Internal")] static extern void _adNetworkRotateToOrientation(int orientation);
    [DllImport("__Internal")]
    static extern void _adNetworkLogEvent(int level, string processName, string eventName, string description,
                                          [MarshalAs(UnmanagedType.I1)] bool stop);

    static bool OnDevice { get { return Application.platform == RuntimePlatform.IPhonePlayer; } }

    public static void Start()
    {
        if (OnDevice)
            _adNetworkStart();
    }

    public static void SetRefreshTime(float seconds)
    {
        if (OnDevice)
            _adNetworkSetRefreshTime(seconds);
    }

    public static void ShowBanner(bool bottom)
    {
        if (OnDevice)
            _adNetworkShowBanner(bottom);
    }

    public static void HideBanner()
    {
        if (OnDevice)
            _adNetworkHideBanner();
    }

    public static void RotateToOrientation(int orientation)
    {
        if (OnDevice)
            _adNetworkRotateToOrientation(orientation);
    }

    public static void LogEvent(int level, string processName, string eventName, string description, bool stop)
    {
        if (OnDevice)
            _adNetworkLogEvent(level, processName, eventName, description, stop);
    }
}
