using QuarnEngine;

// One ring of a tube: where it stands, how it is turned and how wide it is.
public class ExtrusionFrame
{
    public Vector3 position;
    public Quaternion rotation;
    public float radius;

    public ExtrusionFrame(Vector3 position, Quaternion rotation, float radius)
    {
        this.position = position;
        this.rotation = rotation;
        this.radius = radius;
    }
}
