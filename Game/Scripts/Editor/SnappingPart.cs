using QuarnEngine;

// A part dragged in the layout editor, kept inside the table's width.
public class SnappingPart : MonoBehaviour
{
    // Half the width of the area the part's x (plus its offset) is kept in while dragged.
    public float halfWidth = 11.0f;
}
