using QuarnEngine;

// Watches a skinned mesh renderer beside it: once the bone's clip has ended it reports what the
// script side sees of the renderer and asks for a screenshot of the next frame.
public class SkinnedProbe : MonoBehaviour
{
    bool shot;

    void Update()
    {
        if (shot || Time.time < 1.3f)
            return;
        shot = true;
        SkinnedMeshRenderer skinned = (SkinnedMeshRenderer)GetComponent(typeof(SkinnedMeshRenderer));
        Bounds bounds = skinned.localBounds;
        Debug.Log("SkinnedProbe bones " + skinned.bones.Length + " first " + skinned.bones[0].name + " mesh " +
                  skinned.sharedMesh.name + " quality " + skinned.quality);
        Debug.Log("SkinnedProbe bounds centre x " + bounds.center.x.ToString("F2") + " extent x " +
                  bounds.extents.x.ToString("F2"));
        Application.CaptureScreenshot("shot.png");
    }
}
