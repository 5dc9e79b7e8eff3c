using System;
using System.IO;

// The encoder's output: a growing byte stream.
public class JpegByteWriter
{
    MemoryStream stream = new MemoryStream();
    BinaryWriter writer;

    public JpegByteWriter()
    {
        writer = new BinaryWriter(stream);
    }

    public void WriteByte(byte value)
    {
        writer.Write(value);
    }

    public byte[] GetAllBytes()
    {
        writer.Flush();
        int length = checked((int)stream.Length);
        byte[] bytes = new byte[length];
        stream.Position = 0;
        int read = 0;
        while (read < length)
            read += stream.Read(bytes, read, length - read);
        return bytes;
    }
}
