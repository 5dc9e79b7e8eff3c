using QuarnEngine;

// Holds a text asset of the first level in a static field, then loads level 1. With
// QUARN_E2E_ASSET_ACTION "drop" it lets go of the asset first, so the unloading after the level
// load has it to count; with "keep" the asset must survive and still read in the next level.
public class AssetDropProbe : MonoBehaviour
{
    public TextAsset note;
    static TextAsset s_Held;
    int updates;

    void Start()
    {
        if (note != null)
            return;
        // The second level's probe: reports what the first one left.
        Debug.Log("AssetDropProbe in level " + Application.loadedLevel + ", held " +
                  (s_Held != null ? "[" + s_Held.text + "]" : "nothing"));
        Application.Quit();
    }

    void Update()
    {
        if (note == null)
            return;
        updates++;
        if (updates == 2)
        {
            Debug.Log("AssetDropProbe read [" + note.text + "]");
            s_Held = note;
            note = null;
            if (System.Environment.GetEnvironmentVariable("QUARN_E2E_ASSET_ACTION") == "drop")
                s_Held = null;
            Debug.Log("AssetDropProbe loads level 1");
            Application.LoadLevel(1);
        }
    }
}
