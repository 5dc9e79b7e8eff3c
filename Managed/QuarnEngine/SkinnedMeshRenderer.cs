using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // A renderer whose mesh follows its bone transforms, skinned on the CPU once per frame.
    public class SkinnedMeshRenderer : Renderer
    {
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Transform[] bones { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Bones per vertex: 0 follows the quality settings, else 1, 2 or 4.
        public extern int quality { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updateWhenOffscreen { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The bounds of the deformed mesh in the renderer's local space.
        public Bounds localBounds { get { Bounds value; INTERNAL_get_localBounds(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
    }
}
