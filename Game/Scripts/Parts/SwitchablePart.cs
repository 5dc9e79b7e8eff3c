using QuarnEngine;
using QuarnGame;

// One cell of the placement grid: hidden (renderer off, collider shrunk far below the table) while
// a part stands on it, shown again when the part leaves.
public class SwitchablePart : MonoBehaviour
{
    public Material[] skins;
    Renderer cellRenderer;
    BoxCollider box;
    public int cellNumber;
    public bool isOn;
    Vector3 savedSize;
    float savedCentreHeight;
    public bool inPlayLevel;

    void Start()
    {
        string name = gameObject.name;
        int number;
        if (name.Length > ContentNames.Objects.GridCellPrefix.Length &&
            int.TryParse(name.Substring(ContentNames.Objects.GridCellPrefix.Length), System.Globalization.NumberStyles.None,
                         System.Globalization.CultureInfo.InvariantCulture, out number))
            cellNumber = number;
        box = GetComponent<BoxCollider>();
        cellRenderer = GetComponent<Renderer>();
        if (box != null)
        {
            savedSize = box.size;
            savedCentreHeight = box.center.y;
        }
        isOn = false;
        inPlayLevel = Application.loadedLevelName == ContentNames.Levels.LevelPlay;
        ApplySkin();
    }

    void Update()
    {
        if (GameState.isRunning && inPlayLevel)
            enabled = false;
    }

    public void Enable()
    {
        if (cellRenderer != null)
            cellRenderer.enabled = true;
        isOn = true;
        if (box != null)
        {
            box.size = savedSize;
            Vector3 c = box.center;
            box.center = new Vector3(c.x, savedCentreHeight, c.z);
        }
    }

    public void Disable()
    {
        if (cellRenderer != null)
            cellRenderer.enabled = false;
        isOn = false;
        if (box != null)
        {
            box.size = Vector3.zero;
            Vector3 c = box.center;
            box.center = new Vector3(c.x, -100, c.z);
        }
    }

    // A skin index the cell has no material for keeps the current one.
    public void ApplySkin()
    {
        if (cellRenderer != null && skins != null && GameState.skinIndex >= 0 && GameState.skinIndex < skins.Length)
            cellRenderer.material = skins[GameState.skinIndex];
    }
}
