using QuarnEngine;

namespace QuarnProbes
{
    public class NeedsNothing : MonoBehaviour {}

    [RequireComponent(typeof(Transform))]
    public class NeedsOne : MonoBehaviour {}

    [RequireComponent(typeof(Camera), typeof(Collider))]
    public class BaseNeeds : MonoBehaviour {}

    [RequireComponent(typeof(Transform))]
    public class DerivedNeeds : BaseNeeds {}

    [EditorOnlyScript]
    public class EditorTool : MonoBehaviour {}

    public class DerivedTool : EditorTool {}
}
