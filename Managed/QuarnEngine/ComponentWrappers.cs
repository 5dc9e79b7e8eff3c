namespace QuarnEngine
{
    // Wrapper classes of engine components and assets that scripts receive from the accessors
    // and searches. Their members come with their subsystems; the class tree follows the engine's.
    public class Light : Behaviour {}
    public class ConstantForce : Behaviour {}
    public class GUIElement : Behaviour {}
    public class GUIText : GUIElement {}
    public class GUITexture : GUIElement {}
    public class GUILayer : Behaviour {}

    public class MeshRenderer : Renderer {}
    public class ParticleEmitter : Component {}

    public class AnimationClip : Object {}
}
