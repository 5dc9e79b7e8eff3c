using System.Runtime.InteropServices;
using QuarnEngine;

// Calls the native message plug-in (a library shipped beside the assemblies), which answers from a
// thread of its own through the player's message queue: once to this object's OnPluginMessage, once
// to an object that does not exist and once to a method nobody has.
public class PluginMessageProbe : MonoBehaviour
{
    [DllImport("messageplugin")]
    static extern void MessagePluginSendFromThread(string objectName, string methodName, string message);

    int updates;
    int receivedAt;

    void Update()
    {
        updates++;
        if (updates == 3)
        {
            Debug.Log("PluginMessageProbe asks the plug-in");
            MessagePluginSendFromThread("Probe", "OnPluginMessage", "hello from the plug-in");
            MessagePluginSendFromThread("Nobody", "OnPluginMessage", "lost");
            MessagePluginSendFromThread("Probe", "NoSuchMethod", "unheard");
        }
        if (receivedAt > 0 && updates > receivedAt + 1)
            Application.Quit();
        if (updates > 300)
        {
            Debug.Log("PluginMessageProbe gave up waiting");
            Application.Quit();
        }
    }

    void OnPluginMessage(string message)
    {
        Debug.Log("PluginMessageProbe received [" + message + "] after update " + updates);
        receivedAt = updates;
    }
}
