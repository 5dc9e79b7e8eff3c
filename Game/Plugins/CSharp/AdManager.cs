using System;
using QuarnEngine;

// Receives the system ad banner's show and hide messages: the native side addresses the game object
// by this class's name.
public class AdManager : MonoBehaviour
{
    public delegate void AdViewDidShowHandler(bool shown);

    // True while the system ad banner is on screen.
    public static bool bannerIsShown;

    static Delegate adViewDidShowHandlers;

    public static event AdViewDidShowHandler adViewDidShowEvent
    {
        add { adViewDidShowHandlers = Delegate.Combine(adViewDidShowHandlers, value); }
        remove { adViewDidShowHandlers = Delegate.Remove(adViewDidShowHandlers, value); }
    }

    // Subscription through a delegate of any type: one that is not a show handler is refused.
    public static void AddHandler(Delegate handler)
    {
        adViewDidShowHandlers = Delegate.Combine(adViewDidShowHandlers, (AdViewDidShowHandler)handler);
    }

    public static void RemoveHandler(Delegate handler)
    {
        adViewDidShowHandlers = Delegate.Remove(adViewDidShowHandlers, (AdViewDidShowHandler)handler);
    }

    void Awake()
    {
        gameObject.name = GetType().ToString();
    }

    public void adViewDidShow(string value)
    {
        bannerIsShown = value == "1";
        AdViewDidShowHandler handlers = adViewDidShowHandlers as AdViewDidShowHandler;
        if (handlers != null)
            handlers(bannerIsShown);
        // The network's banner gives way to the system banner.
        if (bannerIsShown)
            AdNetworkBinding.HideBanner();
    }
}
