using QuarnEngine;
using QuarnGame;

// A part placed on the table from a layout entry.
public class TablePart : MonoBehaviour
{
    public GameObject attachedA;
    public GameObject attachedB;
    // Set while the pointer moves the part; track builders rebuild their mesh meanwhile.
    public bool dragging;

    // The anchor child of the part's second attached object when it is alive, else of its first.
    public Transform FindAnchor()
    {
        GameObject holder = attachedB ? attachedB : attachedA;
        return holder != null ? holder.transform.Find(ContentNames.AnchorName) : null;
    }
}
