using QuarnEngine;

// Table part prefabs are stored with every object of their hierarchy switched off: an object's
// active flag is its own, so a child left on would collide, score and run its scripts at the
// prefab's place in the asset file (the table's centre). A placed copy is switched on here,
// parent first, then each child's hierarchy in child order.
public static class PartActivation
{
    public static void ActivateHierarchy(GameObject root)
    {
        root.active = true;
        Transform t = root.transform;
        for (int i = 0; i < t.childCount; i++)
            ActivateHierarchy(t.GetChild(i).gameObject);
    }
}
