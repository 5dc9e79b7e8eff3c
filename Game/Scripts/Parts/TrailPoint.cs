using QuarnEngine;

// One point of a trail ribbon's path.
public class TrailPoint
{
    public Vector3 position = Vector3.zero;
    public float width = 1.0f;
    public Color colour = Color.white;

    public TrailPoint(Vector3 position, float width, Color colour)
    {
        this.position = position;
        this.width = width;
        this.colour = colour;
    }
}
