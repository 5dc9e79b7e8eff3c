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

    const int GridColumns = 12, GridRows = 24;

    // Grid cell of a world position: 12 columns of 2 along x from -12, 24 rows of 2 along z from -24;
    // -1 off the grid. The cell is the one the position stands in: a part between two columns (an
    // even x) takes the column to its right, never a cell rows away, as adding the column's fraction
    // to the row would give.
    public static int CellIndexOf(Vector3 position)
    {
        int column = checked((int)checked((long)System.Math.Floor((position.x + 12.0) / 2.0)));
        int row = checked((int)checked((long)System.Math.Floor((position.z + 24.0) / 2.0)));
        if (column < 0 || column >= GridColumns || row < 0 || row >= GridRows)
            return -1;
        return GridRows * column + row;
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
        if (groupRoot == null || index < 0)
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
