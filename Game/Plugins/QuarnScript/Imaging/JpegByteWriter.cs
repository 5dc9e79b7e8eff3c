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

    public int Count { get { return count; } }

    // The array with room for `room` more bytes after Count: the encoder packs bits straight
    // into it, then commits the new count.
    public byte[] Reserve(int room)
    {
        if (count + room > bytes.Length)
        {
            int size = bytes.Length;
            while (count + room > size)
                size = checked(size * 2);
            byte[] larger = new byte[size];
            System.Buffer.BlockCopy(bytes, 0, larger, 0, count);
            bytes = larger;
        }
        return bytes;
    }

    public void Commit(int newCount)
    {
        count = newCount;
    }

    public byte[] GetAllBytes()
    {
        byte[] copy = new byte[count];
        System.Buffer.BlockCopy(bytes, 0, copy, 0, count);
        return copy;
    }
}
