using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // A shape of a game object in the simulation: on the nearest body above it, or static.
    public class Collider : Component
    {
        public extern bool isTrigger { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Rigidbody attachedRigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public class BoxCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 v; INTERNAL_get_center(out v); return v; }
            set { INTERNAL_set_center(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_center(ref Vector3 value);

        public Vector3 size
        {
            get { Vector3 v; INTERNAL_get_size(out v); return v; }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector3 value);
    }

    public class SphereCollider : Collider {}
    public class CapsuleCollider : Collider {}
    public class MeshCollider : Collider {}
    public class CharacterController : Collider {}
    public class PhysicMaterial : Object {}
    public class Joint : Component {}
    public class HingeJoint : Joint {}

    // The argument of "OnControllerColliderHit".
    public class ControllerColliderHit {}
}
