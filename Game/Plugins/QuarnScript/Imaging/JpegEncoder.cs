using System;
using System.Runtime.CompilerServices;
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
    // Float values kept in double slots: the arithmetic is done in double precision anyway, and a
    // float array would cost a conversion on every read.
    double[] luminanceReciprocals = new double[64];
    double[] chrominanceReciprocals = new double[64];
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
    // A block's samples after the row pass of the transform: float values in double slots, as the
    // reciprocals are.
    double[] blockY = new double[64];
    double[] blockCb = new double[64];
    double[] blockCr = new double[64];
    // A block's codes before packing: at most the DC code, 63 AC codes (zero runs of 16 included)
    // and the end of block.
    int[] blockCodes = new int[65];
    int[] blockLengths = new int[65];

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
            Debug.LogError(ContentNames.Errors.JpegNotDone);
            return null;
        }
        if (isFailed)
        {
            Debug.LogError(ContentNames.Errors.JpegFailed + failure);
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

    void BuildQuantization(int[] baseTable, int[] table, double[] reciprocals)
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

    // Converts the block's pixels to Y, Cb and Cr and runs the row pass of the transform on each
    // row as it is converted: the samples go into the blocks once, already transformed. Reads the
    // pixel array directly; the clamping is the pixel source's: columns past the right edge and
    // rows past the top repeat the last ones.
    void ConvertBlock(int x, int y, int width, int height)
    {
        Color[] source = pixels.pixels;
        int last = width - 1;
        for (int r = 0; r < 8; r++)
        {
            int row = height - 1 - (y + r);
            if (row < 0)
                row = 0;
            int line = row * width;
            double y0, b0, r0, y1, b1, r1, y2, b2, r2, y3, b3, r3, y4, b4, r4, y5, b5, r5, y6, b6, r6, y7, b7, r7;
            Convert(ref source[line + Math.Min(x, last)], out y0, out b0, out r0);
            Convert(ref source[line + Math.Min(x + 1, last)], out y1, out b1, out r1);
            Convert(ref source[line + Math.Min(x + 2, last)], out y2, out b2, out r2);
            Convert(ref source[line + Math.Min(x + 3, last)], out y3, out b3, out r3);
            Convert(ref source[line + Math.Min(x + 4, last)], out y4, out b4, out r4);
            Convert(ref source[line + Math.Min(x + 5, last)], out y5, out b5, out r5);
            Convert(ref source[line + Math.Min(x + 6, last)], out y6, out b6, out r6);
            Convert(ref source[line + Math.Min(x + 7, last)], out y7, out b7, out r7);
            int k = r * 8;
            TransformRow(blockY, k, y0, y1, y2, y3, y4, y5, y6, y7);
            TransformRow(blockCb, k, b0, b1, b2, b3, b4, b5, b6, b7);
            TransformRow(blockCr, k, r0, r1, r2, r3, r4, r5, r6, r7);
        }
    }

    // One pixel's Y (level-shifted), Cb and Cr, each rounded to a float; alpha is ignored.
    // Float arithmetic is evaluated in double precision and rounded where a float is stored, so
    // the values live in double locals rounded by explicit float casts at exactly those points:
    // float locals would each take a trip through memory.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static void Convert(ref Color p, out double luminance, out double blue, out double red)
    {
        double R = (float)(p.r * 255.0);
        double G = (float)(p.g * 255.0);
        double B = (float)(p.b * 255.0);
        luminance = (float)(0.299f * R + 0.587f * G + 0.114f * B - 128.0f);
        blue = (float)(-0.16874f * R - 0.33126f * G + 0.5f * B);
        red = (float)(0.5f * R - 0.41869f * G - 0.08131f * B);
    }

    // Adding and taking away 1.5 x 2^52 leaves a double rounded to a whole number, half to even
    // (the processor's rounding), exactly as Mathf.Round rounds: no call and no checked conversion
    // (a helper call each) per coefficient.
    const double RoundingShift = 6755399441055744.0;

    // The most a block's codes can take: at most 65 codes of at most 31 bits each, plus 7 pending
    // bits, is under 256 bytes, each byte possibly stuffed.
    const int BlockRoom = 512;

    int EncodeBlock(double[] samples, double[] reciprocals, int prediction, JpegBitCode[] dcTable, JpegBitCode[] acTable)
    {
        int[] order = zigZag;
        int[] quantized = this.quantized;
        for (int column = 0; column < 8; column++)
            TransformColumn(samples, column, reciprocals, order, quantized);

        // Each Huffman code is joined with the bits of its value (at most 16 + 15 bits), listed,
        // and the list is packed into bytes in one loop.
        int[] codes = blockCodes;
        int[] lengths = blockLengths;
        int n = 1;
        int dc = quantized[0];
        int diff = dc - prediction;
        if (diff == 0)
        {
            codes[0] = dcTable[0].value;
            lengths[0] = dcTable[0].length;
        }
        else
        {
            int c = category[CategoryOffset + diff];
            codes[0] = (dcTable[c].value << c) | bitCode[CategoryOffset + diff].value;
            lengths[0] = dcTable[c].length + c;
        }

        int last = 63;
        while (last > 0 && quantized[last] == 0)
            last--;
        for (int i = 1; i <= last; i++)
        {
            int start = i;
            while (quantized[i] == 0)
                i++;
            int zeros = i - start;
            for (; zeros >= 16; zeros -= 16)
            {
                codes[n] = acTable[0xF0].value;
                lengths[n] = acTable[0xF0].length;
                n++;
            }
            int value = quantized[i];
            int c = category[CategoryOffset + value];
            int symbol = zeros * 16 + c;
            codes[n] = (acTable[symbol].value << c) | bitCode[CategoryOffset + value].value;
            lengths[n] = acTable[symbol].length + c;
            n++;
        }
        if (last < 63)
        {
            codes[n] = acTable[0x00].value;
            lengths[n] = acTable[0x00].length;
            n++;
        }

        byte[] bytes = output.Reserve(BlockRoom);
        int at = output.Count;
        long pending = bitBuffer;
        int count = bitCount;
        for (int j = 0; j < n; j++)
        {
            int length = lengths[j];
            pending = (pending << length) | unchecked((uint)codes[j]);
            count += length;
            while (count >= 8)
            {
                count -= 8;
                int next = (int)((pending >> count) & 0xFF);
                bytes[at++] = (byte)next;
                // A 0xFF in the entropy-coded data would read as a marker: stuff a zero after it.
                if (next == 0xFF)
                    bytes[at++] = 0;
            }
        }
        output.Commit(at);
        bitBuffer = (int)(pending & ((1L << count) - 1));
        bitCount = count;
        return dc;
    }

    // The row pass of the Arai-Agui-Nakajima transform over eight samples, into d[o]..d[o + 7].
    // Its outputs carry the scale factors that the reciprocal tables divide out.
    static void TransformRow(double[] d, int o, double s0, double s1, double s2, double s3, double s4, double s5,
        double s6, double s7)
    {
        double t0 = (float)(s0 + s7);
        double t7 = (float)(s0 - s7);
        double t1 = (float)(s1 + s6);
        double t6 = (float)(s1 - s6);
        double t2 = (float)(s2 + s5);
        double t5 = (float)(s2 - s5);
        double t3 = (float)(s3 + s4);
        double t4 = (float)(s3 - s4);

        double t10 = (float)(t0 + t3);
        double t13 = (float)(t0 - t3);
        double t11 = (float)(t1 + t2);
        double t12 = (float)(t1 - t2);
        d[o] = (float)(t10 + t11);
        d[o + 4] = (float)(t10 - t11);
        double z1 = (float)((t12 + t13) * 0.707106781f);
        d[o + 2] = (float)(t13 + z1);
        d[o + 6] = (float)(t13 - z1);

        t10 = (float)(t4 + t5);
        t11 = (float)(t5 + t6);
        t12 = (float)(t6 + t7);
        double z5 = (float)((t10 - t12) * 0.382683433f);
        double z2 = (float)(0.541196100f * t10 + z5);
        double z4 = (float)(1.306562965f * t12 + z5);
        double z3 = (float)(t11 * 0.707106781f);
        double z11 = (float)(t7 + z3);
        double z13 = (float)(t7 - z3);
        d[o + 5] = (float)(z13 + z2);
        d[o + 3] = (float)(z13 - z2);
        d[o + 1] = (float)(z11 + z4);
        d[o + 7] = (float)(z11 - z4);
    }

    // The column pass of the transform, each output scaled by its reciprocal, rounded and put in
    // its zigzag place: the outputs never go back to the block.
    static void TransformColumn(double[] d, int c, double[] reciprocals, int[] order, int[] quantized)
    {
        int o1 = c + 8, o2 = c + 16, o3 = c + 24, o4 = c + 32, o5 = c + 40, o6 = c + 48, o7 = c + 56;
        double s0 = d[c], s1 = d[o1], s2 = d[o2], s3 = d[o3], s4 = d[o4], s5 = d[o5], s6 = d[o6], s7 = d[o7];
        double t0 = (float)(s0 + s7);
        double t7 = (float)(s0 - s7);
        double t1 = (float)(s1 + s6);
        double t6 = (float)(s1 - s6);
        double t2 = (float)(s2 + s5);
        double t5 = (float)(s2 - s5);
        double t3 = (float)(s3 + s4);
        double t4 = (float)(s3 - s4);

        double t10 = (float)(t0 + t3);
        double t13 = (float)(t0 - t3);
        double t11 = (float)(t1 + t2);
        double t12 = (float)(t1 - t2);
        double u0 = (float)(t10 + t11);
        double u4 = (float)(t10 - t11);
        double z1 = (float)((t12 + t13) * 0.707106781f);
        double u2 = (float)(t13 + z1);
        double u6 = (float)(t13 - z1);

        t10 = (float)(t4 + t5);
        t11 = (float)(t5 + t6);
        t12 = (float)(t6 + t7);
        double z5 = (float)((t10 - t12) * 0.382683433f);
        double z2 = (float)(0.541196100f * t10 + z5);
        double z4 = (float)(1.306562965f * t12 + z5);
        double z3 = (float)(t11 * 0.707106781f);
        double z11 = (float)(t7 + z3);
        double z13 = (float)(t7 - z3);
        double u5 = (float)(z13 + z2);
        double u3 = (float)(z13 - z2);
        double u1 = (float)(z11 + z4);
        double u7 = (float)(z11 - z4);

        double r0 = reciprocals[c], r1 = reciprocals[o1], r2 = reciprocals[o2], r3 = reciprocals[o3],
            r4 = reciprocals[o4], r5 = reciprocals[o5], r6 = reciprocals[o6], r7 = reciprocals[o7];
        int q0 = Quantize(u0 * r0), q1 = Quantize(u1 * r1), q2 = Quantize(u2 * r2), q3 = Quantize(u3 * r3),
            q4 = Quantize(u4 * r4), q5 = Quantize(u5 * r5), q6 = Quantize(u6 * r6), q7 = Quantize(u7 * r7);
        // q & -q keeps the lowest bit set, which is the sign bit for int.MinValue alone: one test
        // for the column.
        int missed;
        unchecked
        {
            missed = (q0 & -q0) | (q1 & -q1) | (q2 & -q2) | (q3 & -q3) | (q4 & -q4) | (q5 & -q5) | (q6 & -q6)
                | (q7 & -q7);
        }
        if (missed < 0)
        {
            q0 = QuantizeSlowly(q0, u0 * r0);
            q1 = QuantizeSlowly(q1, u1 * r1);
            q2 = QuantizeSlowly(q2, u2 * r2);
            q3 = QuantizeSlowly(q3, u3 * r3);
            q4 = QuantizeSlowly(q4, u4 * r4);
            q5 = QuantizeSlowly(q5, u5 * r5);
            q6 = QuantizeSlowly(q6, u6 * r6);
            q7 = QuantizeSlowly(q7, u7 * r7);
        }
        quantized[order[c]] = q0;
        quantized[order[o1]] = q1;
        quantized[order[o2]] = q2;
        quantized[order[o3]] = q3;
        quantized[order[o4]] = q4;
        quantized[order[o5]] = q5;
        quantized[order[o6]] = q6;
        quantized[order[o7]] = q7;
    }

    // A coefficient times its reciprocal, rounded to a float and then to a whole number, half to
    // even. The processor converts what does not fit an int (and not-a-number) to int.MinValue,
    // which QuantizeSlowly then sorts out.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static int Quantize(double scaled)
    {
        double v = (float)scaled;
        return unchecked((int)((v + RoundingShift) - RoundingShift));
    }

    // Mathf.Round and the checked conversion, for the values the quick path could not convert:
    // they throw as the conversion does, or give int.MinValue itself.
    static int QuantizeSlowly(int quick, double scaled)
    {
        return quick != int.MinValue ? quick : checked((int)Mathf.Round((float)scaled));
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
