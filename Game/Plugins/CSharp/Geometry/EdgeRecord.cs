// One edge of a triangle mesh: its two vertices and the triangles on either side. An edge of one
// triangle only has that triangle's index in both face slots.
public class EdgeRecord
{
    public int[] vertices = new int[2];
    public int[] faces = new int[2];

    public EdgeRecord() { }

    public EdgeRecord(int v0, int v1, int face)
    {
        vertices[0] = v0;
        vertices[1] = v1;
        faces[0] = face;
        faces[1] = face;
    }

    public bool IsBoundary { get { return faces[0] == faces[1]; } }
}
