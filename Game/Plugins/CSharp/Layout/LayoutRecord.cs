// One placed table part as a layout file stores it.
public class LayoutRecord
{
    public string objectName = "";
    // Stored and carried along, never interpreted.
    public int reserved;
    public int variant;
    public float[] position = new float[3];
    public float[] eulerAngles = new float[3];

    public LayoutRecord() { }

    public LayoutRecord(string objectName, int reserved)
    {
        this.objectName = objectName;
        this.reserved = reserved;
    }
}
