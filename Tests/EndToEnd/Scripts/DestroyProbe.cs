using System;
using QuarnEngine;

// The end-to-end tests' script for callbacks that destroy or disable objects. QUARN_DESTROY_CASE
// reads "<callback> <action> <target>": in that callback, the object named "B" (the camera for
// OnRenderImage) destroys ("destroy", immediately) or deactivates ("disable") itself ("self"),
// the renderer before it ("neighbour", "A") or the one after it ("next", "C"), once. The object
// named "Survivor" reports that the scene still plays afterwards.
public class DestroyProbe : MonoBehaviour
{
    static string[] parts;
    static bool acted;
    static bool renderObjectSeen;
    int updates;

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
        bool actor = callback == "OnRenderImage" ? gameObject.camera != null : gameObject.name == "B";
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

    void OnRenderObject()
    {
        if (renderObjectSeen || gameObject.name != "Survivor")
            return;
        renderObjectSeen = true;
        Debug.Log("DestroyProbe OnRenderObject after the camera drew");
    }

    static bool Present(string name) { return GameObject.Find(name) != null; }

    void Update()
    {
        Act("Update");
        if (gameObject.name == "Survivor" && ++updates == 20)
            Debug.Log("DestroyProbe scene plays on, A " + Present("A") + " B " + Present("B") + " C " + Present("C"));
    }
}
