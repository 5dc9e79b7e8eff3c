using System;
using System.Threading;
using QuarnEngine;
using QuarnGame;

// Baseline JFIF encoder: one sequential DCT scan of Y, Cb and Cr at full resolution, the example
// Huffman tables and quality-scaled example quantization tables. The work runs on a worker thread
// started by the constructor; the caller polls `isDone` once per frame, then takes the bytes.
public class JpegEncoder
{
    // Natural (row-major) block position -> position in zigzag order.
    static readonly int[] ZigZag = {
         0,  1,  5,  6, 14, 15, 27, 28,
         2,  4,  7, 13, 16, 26, 29, 42,
         3,  8, 12, 17, 25, 30, 41, 43,
         9, 11, 18, 24, 31, 40, 44, 53,
        10, 19, 23, 32, 39, 45, 52, 54,
        20, 22, 33, 38, 46, 51, 55, 60,
        21, 34, 37, 47, 50, 56, 59, 61,
        35, 36, 48, 49, 57, 58, 62, 63 };

    static readonly int[] LuminanceBase = {
        16, 11, 10, 16, 24, 40, 51, 61,
        12, 12, 14, 19, 26, 58, 60, 55,
        14, 13, 16, 24, 40, 57, 69, 56,
        14, 17, 22, 29, 51, 87, 80, 62,
        18, 22, 37, 56, 68, 109, 103, 77,
        24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101,
        72, 92, 95, 98, 112, 100, 103, 99 };

    static readonly int[] ChrominanceBase = {
        17, 18, 24, 47, 99, 99, 99, 99,
        18, 21, 26, 66, 99, 99, 99, 99,
        24, 26, 56, 99, 99, 99, 99, 99,
        47, 66, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99 };

    // Scale factors of the fast DCT: cos(k pi / 16) sqrt(2), and 1 for k = 0.
    static readonly double[] Aasf = {
        1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379 };

    // Code counts per length (entry k = codes of k bits; entry 0 unused) and the symbols in order.
    static readonly byte[] DcLuminanceCounts = { 0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 };
    static readonly byte[] DcChrominanceCounts = { 0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0 };
    static readonly byte[] DcSymbols = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    static readonly byte[] AcLuminanceCounts = { 0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d };
    static readonly byte[] AcLuminanceSymbols = {
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
        0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
        0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
        0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
        0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
        0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
        0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
        0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
        0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
        0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
        0xf9, 0xfa };
    static readonly byte[] AcChrominanceCounts = { 0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77 };
    static readonly byte[] AcChrominanceSymbols = {
        0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
        0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
        0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
        0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
        0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
        0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
        0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
        0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
        0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
        0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
        0xf9, 0xfa };

    const int CategoryOffset = 32767;

    int[] luminanceTable = new int[64];
    int[] chrominanceTable = new int[64];
    float[] luminanceReciprocals = new float[64];
    float[] chrominanceReciprocals = new float[64];
    JpegBitCode[] dcLuminance = new JpegBitCode[256];
    JpegBitCode[] dcChrominance = new JpegBitCode[256];
    JpegBitCode[] acLuminance = new JpegBitCode[256];
    JpegBitCode[] acChrominance = new JpegBitCode[256];
    // The category and bit-code tables are the same for every encoder and only read while
    // encoding: built once, they spare each thumbnail 800 KB of allocation.
    static readonly int[] category = new int[65535];
    static readonly JpegBitCode[] bitCode = new JpegBitCode[65535];

    static JpegEncoder()
    {
        BuildCategoryTables();
    }

    JpegByteWriter output;
    // Bits not yet written, in the low `bitCount` bits (always fewer than 8 between codes).
    int bitBuffer;
    int bitCount;
    int[] quantized = new int[64];
    float[] blockY = new float[64];
    float[] blockCb = new float[64];
    float[] blockCr = new float[64];

    // The zigzag order read through an instance field: the hot loops then skip the static
    // field's class-initialisation check.
    int[] zigZag = ZigZag;

    JpegPixelSource pixels;
    int scale;
    bool done;
    bool failed;
    string failure;
    Thread worker;

    public JpegEncoder(Texture2D texture, float quality) : this(new JpegPixelSource(texture), quality) { }

    public JpegEncoder(JpegPixelSource source, float quality)
    {
        pixels = source;
        scale = ScaleFor(quality);
        worker = new Thread(Run);
        worker.IsBackground = true;
        worker.Start();
    }

    // Published with a barrier: once the caller sees it, the whole output is visible.
    public bool isDone { get { return Volatile.Read(ref done); } }

    // The encoding ended with an error; `isDone` is set as well, so a caller never waits for ever.
    public bool isFailed { get { return Volatile.Read(ref failed); } }

    public static int ScaleFor(float quality)
    {
        int q = quality <= 0.0f ? 1 : (quality > 100.0f ? 100 : checked((int)quality));
        if (q < 1)
            q = 1;
        return q < 50 ? 5000 / q : 200 - 2 * q;
    }

    public byte[] GetBytes()
    {
        if (!isDone)
        {
            Debug.LogError(ContentNames.JpegNotDone);
            return null;
        }
        if (isFailed)
        {
            Debug.LogError(ContentNames.JpegFailed + failure);
            return null;
        }
        return output.GetAllBytes();
    }

    void Run()
    {
        try
        {
            Thread.Sleep(5);
            Encode();
        }
        catch (Exception e)
        {
            // Reported by GetBytes on the main thread; the worker must not end the process.
            failure = e.Message;
            Volatile.Write(ref failed, true);
        }
        finally
        {
            pixels = null;
            Volatile.Write(ref done, true);
        }
    }

    void Encode()
    {
        BuildHuffmanTable(dcLuminance, DcLuminanceCounts, DcSymbols);
        BuildHuffmanTable(dcChrominance, DcChrominanceCounts, DcSymbols);
        BuildHuffmanTable(acLuminance, AcLuminanceCounts, AcLuminanceSymbols);
        BuildHuffmanTable(acChrominance, AcChrominanceCounts, AcChrominanceSymbols);
        BuildQuantization(LuminanceBase, luminanceTable, luminanceReciprocals);
        BuildQuantization(ChrominanceBase, chrominanceTable, chrominanceReciprocals);

        output = new JpegByteWriter();
        bitBuffer = 0;
        bitCount = 0;
        WriteHeaders();

        int width = pixels.width;
        int height = pixels.height;
        int dcY = 0, dcCb = 0, dcCr = 0;
        for (int y = 0; y < height; y += 8)
        {
            for (int x = 0; x < width; x += 8)
            {
                ConvertBlock(x, y, width, height);
                dcY = EncodeBlock(blockY, luminanceReciprocals, dcY, dcLuminance, acLuminance);
                dcCb = EncodeBlock(blockCb, chrominanceReciprocals, dcCb, dcChrominance, acChrominance);
                dcCr = EncodeBlock(blockCr, chrominanceReciprocals, dcCr, dcChrominance, acChrominance);
            }
            // Give a single-core device's main thread its turn once per row of blocks: a yield per
            // block costs a busy machine a scheduling round each, hundreds per thumbnail.
            Thread.Sleep(0);
        }

        // Pad the last byte with 1 bits.
        WriteBits(new JpegBitCode(8 - bitCount, (1 << (8 - bitCount)) - 1));
        WriteWord(0xFFD9);
    }

    static void BuildHuffmanTable(JpegBitCode[] table, byte[] counts, byte[] symbols)
    {
        int code = 0;
        int next = 0;
        for (int length = 1; length <= 16; length++)
        {
            for (int i = 0; i < counts[length]; i++)
            {
                table[symbols[next++]] = new JpegBitCode(length, code);
                code++;
            }
            code *= 2;
        }
    }

    static void BuildCategoryTables()
    {
        int lower = 1;
        int upper = 2;
        for (int c = 1; c <= 15; c++)
        {
            for (int v = lower; v < upper; v++)
            {
                category[CategoryOffset + v] = c;
                bitCode[CategoryOffset + v] = new JpegBitCode(c, v);
            }
            for (int v = -(upper - 1); v <= -lower; v++)
            {
                category[CategoryOffset + v] = c;
                bitCode[CategoryOffset + v] = new JpegBitCode(c, upper - 1 + v);
            }
            lower *= 2;
            upper *= 2;
        }
    }

    void BuildQuantization(int[] baseTable, int[] table, float[] reciprocals)
    {
        for (int i = 0; i < 64; i++)
        {
            int t = (baseTable[i] * scale + 50) / 100;
            table[ZigZag[i]] = t < 1 ? 1 : (t > 255 ? 255 : t);
        }
        for (int k = 0; k < 64; k++)
        {
            int r = k / 8;
            int c = k % 8;
            reciprocals[k] = (float)(1.0 / (table[ZigZag[k]] * Aasf[r] * Aasf[c] * 8.0));
        }
    }

    void WriteHeaders()
    {
        WriteWord(0xFFD8);

        WriteWord(0xFFE0);
        WriteWord(16);
        WriteByte((byte)'J'); WriteByte((byte)'F'); WriteByte((byte)'I'); WriteByte((byte)'F'); WriteByte(0);
        WriteByte(1); WriteByte(1);
        WriteByte(0);
        WriteWord(1);
        WriteWord(1);
        WriteByte(0); WriteByte(0);

        WriteWord(0xFFDB);
        WriteWord(132);
        WriteByte(0);
        for (int i = 0; i < 64; i++)
            WriteByte((byte)luminanceTable[i]);
        WriteByte(1);
        for (int i = 0; i < 64; i++)
            WriteByte((byte)chrominanceTable[i]);

        WriteWord(0xFFC0);
        WriteWord(17);
        WriteByte(8);
        WriteWord(pixels.height);
        WriteWord(pixels.width);
        WriteByte(3);
        WriteByte(1); WriteByte(0x11); WriteByte(0);
        WriteByte(2); WriteByte(0x11); WriteByte(1);
        WriteByte(3); WriteByte(0x11); WriteByte(1);

        WriteWord(0xFFC4);
        WriteWord(0x01A2);
        WriteHuffmanSpec(0x00, DcLuminanceCounts, DcSymbols);
        WriteHuffmanSpec(0x10, AcLuminanceCounts, AcLuminanceSymbols);
        WriteHuffmanSpec(0x01, DcChrominanceCounts, DcSymbols);
        WriteHuffmanSpec(0x11, AcChrominanceCounts, AcChrominanceSymbols);

        WriteWord(0xFFDA);
        WriteWord(12);
        WriteByte(3);
        WriteByte(1); WriteByte(0x00);
        WriteByte(2); WriteByte(0x11);
        WriteByte(3); WriteByte(0x11);
        WriteByte(0);
        WriteByte(0x3F);
        WriteByte(0);
    }

    void WriteHuffmanSpec(byte tableClass, byte[] counts, byte[] symbols)
    {
        WriteByte(tableClass);
        for (int k = 1; k <= 16; k++)
            WriteByte(counts[k]);
        foreach (byte s in symbols)
            WriteByte(s);
    }

    // Reads the pixel array directly (no colour copied per pixel); the clamping is the pixel
    // source's: columns past the right edge and rows past the top repeat the last ones.
    void ConvertBlock(int x, int y, int width, int height)
    {
        Color[] source = pixels.pixels;
        float[] luminance = blockY;
        float[] blue = blockCb;
        float[] red = blockCr;
        int lastColumn = width - 1;
        for (int r = 0; r < 8; r++)
        {
            int row = height - 1 - (y + r);
            if (row < 0)
                row = 0;
            int line = row * width;
            int k = r * 8;
            for (int c = 0; c < 8; c++)
            {
                int column = x + c;
                if (column > lastColumn)
                    column = lastColumn;
                int i = line + column;
                float R = source[i].r * 255.0f;
                float G = source[i].g * 255.0f;
                float B = source[i].b * 255.0f;
                luminance[k + c] = 0.299f * R + 0.587f * G + 0.114f * B - 128.0f;
                blue[k + c] = -0.16874f * R - 0.33126f * G + 0.5f * B;
                red[k + c] = 0.5f * R - 0.41869f * G - 0.08131f * B;
            }
        }
    }

    // Adding and taking away 1.5 x 2^52 leaves a double rounded to a whole number, half to even
    // (the processor's rounding), exactly as Mathf.Round rounds: no call and no checked conversion
    // (a helper call each) per coefficient.
    const double RoundingShift = 6755399441055744.0;

    // What Mathf.Round and the checked conversion give, for values out of the quick path's range
    // (or not numbers): these throw as the checked conversion does.
    static int RoundSlowly(float value)
    {
        return checked((int)Mathf.Round(value));
    }

    int EncodeBlock(float[] samples, float[] reciprocals, int prediction, JpegBitCode[] dcTable, JpegBitCode[] acTable)
    {
        ForwardDct(samples);
        int[] order = zigZag;
        int[] quantized = this.quantized;
        for (int k = 0; k < 64; k++)
        {
            double v = (float)(samples[k] * reciprocals[k]);
            quantized[order[k]] = v > -1e9 && v < 1e9 ? unchecked((int)((v + RoundingShift) - RoundingShift))
                                                      : RoundSlowly((float)v);
        }

        int diff = quantized[0] - prediction;
        if (diff == 0)
        {
            WriteBits(dcTable[0]);
        }
        else
        {
            WriteBits(dcTable[category[CategoryOffset + diff]]);
            WriteBits(bitCode[CategoryOffset + diff]);
        }

        int last = 63;
        while (last > 0 && quantized[last] == 0)
            last--;
        if (last == 0)
        {
            WriteBits(acTable[0x00]);
            return quantized[0];
        }
        for (int i = 1; i <= last; i++)
        {
            int start = i;
            while (quantized[i] == 0 && i <= last)
                i++;
            int zeros = i - start;
            for (; zeros >= 16; zeros -= 16)
                WriteBits(acTable[0xF0]);
            int value = quantized[i];
            WriteBits(acTable[zeros * 16 + category[CategoryOffset + value]]);
            WriteBits(bitCode[CategoryOffset + value]);
        }
        if (last < 63)
            WriteBits(acTable[0x00]);
        return quantized[0];
    }

    // Arai-Agui-Nakajima forward DCT in place: rows, then columns. The outputs carry the scale
    // factors that the reciprocal tables divide out.
    static void ForwardDct(float[] d)
    {
        for (int row = 0; row < 64; row += 8)
            Transform8(d, row, 1);
        for (int column = 0; column < 8; column++)
            Transform8(d, column, 8);
    }

    // One line of eight samples starting at `o`, `step` apart.
    static void Transform8(float[] d, int o, int step)
    {
        int o1 = o + step, o2 = o1 + step, o3 = o2 + step, o4 = o3 + step, o5 = o4 + step, o6 = o5 + step,
            o7 = o6 + step;
        float t0 = d[o] + d[o7];
        float t7 = d[o] - d[o7];
        float t1 = d[o1] + d[o6];
        float t6 = d[o1] - d[o6];
        float t2 = d[o2] + d[o5];
        float t5 = d[o2] - d[o5];
        float t3 = d[o3] + d[o4];
        float t4 = d[o3] - d[o4];

        float t10 = t0 + t3;
        float t13 = t0 - t3;
        float t11 = t1 + t2;
        float t12 = t1 - t2;
        d[o] = t10 + t11;
        d[o4] = t10 - t11;
        float z1 = (t12 + t13) * 0.707106781f;
        d[o2] = t13 + z1;
        d[o6] = t13 - z1;

        t10 = t4 + t5;
        t11 = t5 + t6;
        t12 = t6 + t7;
        float z5 = (t10 - t12) * 0.382683433f;
        float z2 = 0.541196100f * t10 + z5;
        float z4 = 1.306562965f * t12 + z5;
        float z3 = t11 * 0.707106781f;
        float z11 = t7 + z3;
        float z13 = t7 - z3;
        d[o5] = z13 + z2;
        d[o3] = z13 - z2;
        d[o1] = z11 + z4;
        d[o7] = z11 - z4;
    }

    // A code joins the pending bits (at most 7 + 16 of them, so an int holds them) and every
    // whole byte goes out: one step per byte, not per bit.
    void WriteBits(JpegBitCode code)
    {
        int count = bitCount + code.length;
        int buffer = (bitBuffer << code.length) | code.value;
        while (count >= 8)
        {
            count -= 8;
            int next = (buffer >> count) & 0xFF;
            output.WriteByte((byte)next);
            // A 0xFF in the entropy-coded data would read as a marker: stuff a zero after it.
            if (next == 0xFF)
                output.WriteByte(0);
        }
        bitBuffer = buffer & ((1 << count) - 1);
        bitCount = count;
    }

    void WriteByte(byte value)
    {
        output.WriteByte(value);
    }

    void WriteWord(int value)
    {
        WriteByte((byte)((value >> 8) & 0xFF));
        WriteByte((byte)(value & 0xFF));
    }
}
