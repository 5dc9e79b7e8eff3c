using System;
using QuarnEngine;

// The end-to-end tests' script for callbacks that destroy or disable objects. QUARN_DESTROY_CASE
// reads "<callback> <action> <target>": in that callback, the object named "B" (the camera for
// OnRenderImage, the network-instantiated "Copy" for OnNetworkInstantiate) destroys ("destroy",
// immediately) or deactivates ("disable") itself ("self"), the renderer before it ("neighbour",
// "A") or the one after it ("next", "C"), once. The object named "Survivor" reports that the scene
// still plays afterwards. For the network callbacks it starts a server on QUARN_NET_PORT first;
// OnSerializeNetworkView waits for a client, and "RPC" is a call the survivor makes to B.
public class DestroyProbe : MonoBehaviour
{
    public GameObject copyPrefab;
    static string[] parts;
    static bool acted;
    static bool renderObjectSeen;
    int updates;
    int afterAct;

    static string Part(int index)
    {
        if (parts == null)
        {
            string text = Environment.GetEnvironmentVariable("QUARN_DESTROY_CASE");
            parts = (text ?? "none none none").Split(' ');
        }
        return parts[index];
    }

    void Act(string callback)
    {
        if (acted || Part(0) != callback)
            return;
        bool actor = callback == "OnRenderImage" ? gameObject.camera != null
                     : gameObject.name == (callback == "OnNetworkInstantiate" ? "Copy(Clone)" : "B");
        if (!actor)
            return;
        acted = true;
        GameObject target = Part(2) == "self" ? gameObject : GameObject.Find(Part(2) == "neighbour" ? "A" : "C");
        if (Part(1) == "destroy")
            DestroyImmediate(target);
        else
            target.active = false;
        Debug.Log("DestroyProbe " + callback + " " + Part(1) + " " + Part(2) + " done, target gone " + (target == null));
    }

    void Awake() { Act("Awake"); }
    void OnEnable() { Act("OnEnable"); }
    void Start() { Act("Start"); }
    void OnBecameVisible() { Act("OnBecameVisible"); }
    void OnBecameInvisible() { Act("OnBecameInvisible"); }
    void OnWillRenderObject() { Act("OnWillRenderObject"); }
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Act("OnRenderImage"); }
    void OnNetworkInstantiate(NetworkMessageInfo info) { Act("OnNetworkInstantiate"); }
    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info) { Act("OnSerializeNetworkView"); }
    [RPC] void ActOnCall() { Act("RPC"); }

    void OnRenderObject()
    {
        if (renderObjectSeen || gameObject.name != "Survivor")
            return;
        renderObjectSeen = true;
        Debug.Log("DestroyProbe OnRenderObject after the camera drew");
    }

    static bool Present(string name) { return GameObject.Find(name) != null; }

    static bool IsNetworkCase() { return Part(0) == "OnNetworkInstantiate" || Part(0) == "OnSerializeNetworkView" || Part(0) == "RPC"; }

    void Update()
    {
        Act("Update");
        if (gameObject.name != "Survivor")
            return;
        ++updates;
        if (IsNetworkCase() && updates == 2)
        {
            int port = int.Parse(Environment.GetEnvironmentVariable("QUARN_NET_PORT") ?? "0");
            Debug.Log("DestroyProbe server " + Network.InitializeServer(4, port, false));
        }
        if (updates == 4 && Part(0) == "OnNetworkInstantiate")
            Network.Instantiate(copyPrefab, new Vector3(0, 2, 0), Quaternion.identity, 0);
        if (updates == 4 && Part(0) == "RPC")
            GameObject.Find("B").networkView.RPC("ActOnCall", RPCMode.All);
        // Counted from the act, which a network case reaches only once its client joined.
        if (acted && ++afterAct == 20)
            Debug.Log("DestroyProbe scene plays on, A " + Present("A") + " B " + Present("B") + " C " + Present("C"));
    }
}
