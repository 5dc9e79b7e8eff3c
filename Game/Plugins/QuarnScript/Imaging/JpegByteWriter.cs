// The encoder's output: a growing byte array.
public class JpegByteWriter
{
    byte[] bytes = new byte[16384];
    int count;

    public void WriteByte(byte value)
    {
        if (count == bytes.Length)
        {
            byte[] larger = new byte[checked(bytes.Length * 2)];
            System.Buffer.BlockCopy(bytes, 0, larger, 0, count);
            bytes = larger;
        }
        bytes[count++] = value;
    }

    public byte[] GetAllBytes()
    {
        byte[] copy = new byte[count];
        System.Buffer.BlockCopy(bytes, 0, copy, 0, count);
        return copy;
    }
}
