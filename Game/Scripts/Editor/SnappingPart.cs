using QuarnEngine;

// A part dragged in the layout editor, kept inside the table's width.
public class SnappingPart : MonoBehaviour
{
    // Half the width of the area the part's x (plus its offset) is kept in while dragged.
    public float halfWidth = 11.0f;
    // A new part follows the pointer until it is released; the table builder clears it for parts
    // it places from a layout.
    public bool followPointer = true;
    public int variantIndex;

    // Switches the part to its next variant.
    public void ApplyVariant()
    {
        variantIndex = checked(variantIndex + 1) % GameState.variantCount;
    }
}
