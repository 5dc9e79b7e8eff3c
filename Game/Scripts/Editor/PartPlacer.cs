using QuarnEngine;

// Moves the selected parts as one group in the layout editor.
public class PartPlacer : MonoBehaviour
{
    // Set while two or more selected parts are moved as one group; parts then leave their own
    // dragging to the placer.
    public static bool groupActive;
}
