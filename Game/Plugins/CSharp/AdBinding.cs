using System.Runtime.InteropServices;
using QuarnEngine;

// The system ad framework's banner, through the native plug-in functions. Every call does something
// only in the device player; elsewhere the banner does not exist.
public static class AdBinding
{
    [DllImport("__Internal")] static extern void _iAdCreateAdBanner([MarshalAs(UnmanagedType.I1)] bool bottom);
    [DllImport("__Internal")] static extern void _iAdDestroyAdBanner();
    [DllImport("__Internal")] static extern void _iAdRotateToOrientation(int orientation);
    [DllImport("__Internal")] static extern void _iAdFireHideShowEvents([MarshalAs(UnmanagedType.I1)] bool fire);

    static bool OnDevice { get { return Application.platform == RuntimePlatform.IPhonePlayer; } }

    public static void CreateAdBanner(bool bottom)
    {
        if (OnDevice)
            _iAdCreateAdBanner(bottom);
    }

    public static void DestroyAdBanner()
    {
        if (OnDevice)
            _iAdDestroyAdBanner();
    }

    public static void RotateToOrientation(int orientation)
    {
        if (OnDevice)
            _iAdRotateToOrientation(orientation);
    }

    public static void FireHideShowEvents(bool fire)
    {
        if (OnDevice)
            _iAdFireHideShowEvents(fire);
    }
}
