using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using QuarnEngine;
using QuarnGame;

// One table layout: read from and written to the layout file format, captured from a scene.
// Strings use the class library's binary string form (7-bit length groups, then UTF-8 bytes).
public class LayoutSerializer
{
    public static int Source0 = 0;
    public static int Source1 = 1;
    public static int Source2 = 2;

    // A layout name becomes a file name: at most this many UTF-8 bytes.
    public const int MaxNameBytes = 200;
    const int PointValues = 30;
    const int MaxLengthBytes = 5;

    public string layoutName;
    public string storedName;
    public string infoText = "";
    public int textureNumber = -1;
    public int skinIndex;
    public List<LayoutRecord> entries = new List<LayoutRecord>();
    public List<float> points = new List<float>();
    public byte[] thumbnail;
    public int thumbnailLength;
    public byte[] sourceBytes;
    public int source;
    public string directory0;
    public string directory1;
    public string directory2;
    public string currentDirectory;
    public string filePath;

    BinaryReader reader;
    BinaryWriter writer;

    // Invalid sequences decode as U+FFFD, as the class library's reader does; no byte-order mark.
    static readonly UTF8Encoding Utf8 = new UTF8Encoding(false, false);

    public LayoutSerializer()
    {
        Init();
        source = Source2;
    }

    public LayoutSerializer(string name, int source)
    {
        Init();
        layoutName = name;
        this.source = source;
    }

    public LayoutSerializer(string name, byte[] bytes)
    {
        Init();
        layoutName = name;
        sourceBytes = bytes;
        source = Source1;
    }

    void Init()
    {
        string home = GameFiles.DataFolder;
        directory0 = home + ContentNames.Files.LayoutFolder0;
        directory1 = home + ContentNames.Files.LayoutFolder1;
        directory2 = home + ContentNames.Files.LayoutFolder2;
        currentDirectory = directory0;
    }

    // A name that is safe to use as one file name in a layout folder: 1..200 UTF-8 bytes, no path
    // separator, not "." or "..", no control character. Names come from servers, preferences and
    // lists, so anything else could reach outside the folder.
    public static bool IsPlainName(string name)
    {
        if (string.IsNullOrEmpty(name) || name == "." || name == "..")
            return false;
        if (Utf8.GetByteCount(name) > MaxNameBytes)
            return false;
        foreach (char c in name)
        {
            if (c == '/' || c == '\\' || char.IsControl(c))
                return false;
        }
        return true;
    }

    public void WriteSource0() { currentDirectory = directory0; Write(); }
    public void WriteSource1() { currentDirectory = directory1; Write(); }
    public void WriteSource2() { currentDirectory = directory2; Write(); }

    public bool ReadSource0() { currentDirectory = directory0; return Read(); }
    public bool ReadSource2() { currentDirectory = directory2; return Read(); }

    public bool ReadSource1()
    {
        currentDirectory = directory1;
        if (!ExistsSource1())
            return false;
        return Read();
    }

    public bool ExistsSource0() { currentDirectory = directory0; return FileExists(); }
    public bool ExistsSource1() { currentDirectory = directory1; return FileExists(); }

    public string GetDirectory0() { return directory0; }
    public string GetDirectory1() { return directory1; }
    public string GetDirectory2() { return directory2; }

    bool FileExists()
    {
        if (!IsPlainName(layoutName))
        {
            Debug.Log(ContentNames.Errors.LayoutNotPlainName + layoutName);
            return false;
        }
        return File.Exists(PathOf(layoutName));
    }

    string PathOf(string name)
    {
        return currentDirectory + ContentNames.Files.LayoutPathSeparator + name + ContentNames.Files.LayoutExtension;
    }

    // Writes the whole file or leaves the old one: the bytes are assembled in memory, then the file
    // is replaced in one rename. A name that is not plain is refused with an exception.
    public void Write()
    {
        if (!IsPlainName(layoutName))
            throw new ArgumentException(ContentNames.Errors.LayoutNotPlainName + layoutName);
        if (!Directory.Exists(currentDirectory))
            Directory.CreateDirectory(currentDirectory);
        filePath = PathOf(layoutName);
        AtomicFile.WriteAllBytes(filePath, Encode());
    }

    // The file's bytes. Missing guide points are written as 0 and a missing thumbnail as length 0,
    // so that every written file reads back.
    public byte[] Encode()
    {
        MemoryStream stream = new MemoryStream();
        writer = new BinaryWriter(stream, Utf8);
        try
        {
            writer.Write(layoutName ?? "");
            writer.Write(infoText ?? "");
            writer.Write(textureNumber);
            writer.Write(skinIndex);
            writer.Write(entries.Count);
            foreach (LayoutRecord e in entries)
            {
                writer.Write(e.objectName ?? "");
                writer.Write(e.reserved);
                writer.Write(e.variant);
                for (int k = 0; k < 3; k++)
                    writer.Write(e.position[k]);
                for (int k = 0; k < 3; k++)
                    writer.Write(e.eulerAngles[k]);
            }
            for (int i = 0; i < PointValues; i++)
                writer.Write(i < points.Count ? points[i] : 0.0f);
            thumbnailLength = thumbnail == null ? 0 : thumbnail.Length;
            writer.Write(thumbnailLength);
            if (thumbnail != null)
                writer.Write(thumbnail);
            writer.Flush();
            return stream.ToArray();
        }
        finally
        {
            writer.Close();
            writer = null;
        }
    }

    public bool Read()
    {
        entries.Clear();
        points.Clear();
        if (!IsPlainName(layoutName))
        {
            Debug.Log(ContentNames.Errors.LayoutNotPlainName + layoutName);
            return false;
        }
        filePath = PathOf(layoutName);
        if (!File.Exists(filePath))
            return false;
        Stream stream;
        try
        {
            stream = new FileStream(filePath, FileMode.Open, FileAccess.Read, FileShare.Read);
        }
        catch (Exception e)
        {
            Debug.Log(e.Message);
            return false;
        }
        return Parse(stream);
    }

    public bool ReadBytes()
    {
        entries.Clear();
        points.Clear();
        if (sourceBytes == null)
        {
            Debug.Log("No layout bytes to read");
            return false;
        }
        return Parse(new MemoryStream(sourceBytes, false));
    }

    bool Parse(Stream stream)
    {
        reader = new BinaryReader(stream, Utf8);
        try
        {
            storedName = ReadString();
            if (storedName != layoutName)
                throw new InvalidDataException(ContentNames.Errors.LayoutNameMismatch);
            infoText = ReadString();
            textureNumber = reader.ReadInt32();
            if (textureNumber < 0)
                textureNumber = 0;
            skinIndex = reader.ReadInt32();
            int count = reader.ReadInt32();
            // No capacity from the count: a damaged count runs into the end of the data instead of
            // allocating for it.
            for (int i = 0; i < count; i++)
            {
                LayoutRecord record = new LayoutRecord(
                    ReadString().Replace(ContentNames.Files.LayoutNameMarker, ContentNames.Files.LayoutNameMarkerReplacement), 0);
                record.reserved = reader.ReadInt32();
                record.variant = reader.ReadInt32();
                for (int k = 0; k < 3; k++)
                    record.position[k] = reader.ReadSingle();
                for (int k = 0; k < 3; k++)
                    record.eulerAngles[k] = reader.ReadSingle();
                entries.Add(record);
            }
            for (int i = 0; i < PointValues; i++)
                points.Add(reader.ReadSingle());
            thumbnailLength = reader.ReadInt32();
            if (thumbnailLength < 0)
                throw new InvalidDataException("Negative thumbnail length: " + thumbnailLength);
            // A length beyond the data yields the bytes that are there.
            long left = stream.Length - stream.Position;
            thumbnail = reader.ReadBytes((int)Math.Min(thumbnailLength, left));
            return true;
        }
        catch (Exception e)
        {
            if (!(e is IOException) && !(e is InvalidDataException) && !(e is UnauthorizedAccessException))
                throw;
            Debug.Log(e.Message);
            return false;
        }
        finally
        {
            reader.Close();
            reader = null;
        }
    }

    // The binary string form, with the length checked against the bytes left before anything is
    // allocated for it.
    string ReadString()
    {
        int length = 0;
        for (int shift = 0; ; shift += 7)
        {
            if (shift == 7 * MaxLengthBytes)
                throw new InvalidDataException("String length prefix longer than five bytes");
            byte b = reader.ReadByte();
            length |= (b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        if (length < 0)
            throw new InvalidDataException("Negative string length: " + length);
        Stream stream = reader.BaseStream;
        if (length > stream.Length - stream.Position)
            throw new EndOfStreamException("Layout data ends inside a string");
        return Utf8.GetString(reader.ReadBytes(length));
    }

    public void CaptureScene(GameObject[] objects, int[] variants)
    {
        for (int i = 0; i < objects.Length; i++)
        {
            string name = objects[i].name;
            if (name.Contains(ContentNames.Files.CaptureExcludedText) || name == ContentNames.Files.CaptureExcludedName1
                || name == ContentNames.Files.CaptureExcludedName2)
                continue;
            LayoutRecord record = new LayoutRecord(name, 0);
            record.variant = variants[i];
            Transform t = objects[i].transform;
            Vector3 p = t.position;
            Vector3 r = t.eulerAngles;
            record.position = new float[] { p.x, p.y, p.z };
            record.eulerAngles = new float[] { r.x, r.y, r.z };
            entries.Add(record);
        }
    }

    public void CapturePoints(GameObject[] objects)
    {
        foreach (GameObject o in objects)
        {
            Vector3 p = o.transform.position;
            points.Add(p.x);
            points.Add(p.y);
            points.Add(p.z);
        }
    }

    public LayoutRecord[] GetEntries()
    {
        return entries.ToArray();
    }

    public Vector3[] GetPoints()
    {
        Vector3[] result = new Vector3[10];
        for (int i = 0; i < 10; i++)
            result[i] = new Vector3(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        return result;
    }
}
