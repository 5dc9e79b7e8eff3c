using QuarnEngine;
using QuarnGame;

// Keeps the grid tile under a placed part hidden and the part's type in the grid while the table
// is edited; frees both when the part goes away.
public class PartGroupSwitch : MonoBehaviour
{
    Transform cachedTransform;
    Transform groupRoot;
    SwitchablePart currentTile;
    public bool deletable;
    public bool active = true;
    Vector3 lastPosition;
    public int cellValue = 1;
    int cellIndex;

    // Grid cell of a world position: 12 columns of 2 along x from -11, 24 rows of 2 along z from -23.
    public static int CellIndexOf(Vector3 position)
    {
        double c = 24.0 * ((position.x + 11.0) / 2.0) + (position.z + 23.0) / 2.0;
        return checked((int)checked((long)c));
    }

    static bool InGrid(int index)
    {
        return GameState.gridCells != null && index >= 0 && index < GameState.gridCells.Length;
    }

    static void SetCell(int index, int value)
    {
        if (InGrid(index))
            GameState.gridCells[index] = value;
    }

    void Start()
    {
        cachedTransform = transform;
        GameObject group = GameObject.Find(ContentNames.Objects.GridContainerName);
        if (group != null)
            groupRoot = group.transform;
    }

    SwitchablePart TileOf(int index)
    {
        if (groupRoot == null)
            return null;
        Transform tile = groupRoot.Find(ContentNames.Objects.GridCellPrefix + index.ToString(System.Globalization.CultureInfo.InvariantCulture));
        return tile == null ? null : tile.GetComponent<SwitchablePart>();
    }

    void Update()
    {
        if (GameState.isRunning || !active)
            return;
        lastPosition = cachedTransform.position;
        cellIndex = CellIndexOf(lastPosition);
        SwitchablePart found = TileOf(cellIndex);
        if (found == null)
            return;
        if (currentTile != null && currentTile.cellNumber != cellIndex)
        {
            currentTile.Enable();
            SetCell(currentTile.cellNumber, 0);
            currentTile = found;
            currentTile.Disable();
            SetCell(cellIndex, cellValue);
        }
        if (currentTile == null)
        {
            currentTile = found;
            currentTile.Disable();
            SetCell(cellIndex, cellValue);
        }
        if (currentTile.cellNumber == cellIndex && currentTile.isOn)
        {
            currentTile.Disable();
            SetCell(cellIndex, cellValue);
        }
    }

    // Frees the tile this part hid, wherever the part stands now: a part dragged off the grid
    // finds no tile at its own position, and its old cell would stay taken.
    void OnDestroy()
    {
        if (!active || currentTile == null)
            return;
        currentTile.Enable();
        SetCell(currentTile.cellNumber, 0);
        currentTile = null;
    }
}
