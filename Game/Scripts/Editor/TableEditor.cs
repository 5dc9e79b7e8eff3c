using QuarnEngine;

// The layout editor level's script.
public class TableEditor : MonoBehaviour
{
    // The editor of the running level, for parts that take its skins.
    public static TableEditor current;

    // The part models in catalog order (the content builder checks it) and the body skins.
    public GameObject[] partPrefabs;
    public Material[] partSkins;

    void Awake()
    {
        current = this;
    }

    void OnDestroy()
    {
        if (current == this)
            current = null;
    }
}
