using System;
using System.Collections;
using System.Threading;
using QuarnEngine;
using QuarnGame;

// Resizes a texture in place, by point sampling or bilinear filtering. The rows of the result are
// split over one worker per processor (never more workers than rows); the last share runs on the
// calling thread, which waits for the others and then applies the result. One resize at a time.
// A texture is resized a band of rows at a time: colour arrays take 16 bytes a pixel in the script
// heap, which grows to hold a whole picture's (8 MB for the playfield's) and never shrinks again.
// The bands are small (a quarter of a megabyte of colours for the playfield) and share one set of
// workers per resize.
public class TextureRescaler : MonoBehaviour
{
    // Result rows per band; the source rows a band reads are unpacked from a copy of one byte a
    // channel, which is exact: textures hold 8-bit channels, read as byte / 255.
    int rowsPerBand = 32;
    public int bandRows { get { return rowsPerBand; } set { rowsPerBand = Math.Max(1, value); } }

    static float[] byteValues;

    Color[] sourcePixels;
    Color[] resultPixels;
    int sourceFirstRow;
    int resultFirstRow;
    ThreadData work;
    Thread worker;
    int sourceWidth;
    int sourceHeight;
    float xRatio;
    float yRatio;
    int newWidth;
    int finishedWorkers;
    int workerCount;
    int rowsPerWorker;
    bool bilinear;
    // The workers of the resize under way: started with its first band and kept for the others, so
    // a picture of many bands starts one set of threads instead of one per band. Each set has a gate
    // of its own; a worker whose gate is no longer the current one ends.
    object poolGate;
    Thread[] pool;
    int poolGeneration;
    ThreadData[] poolShares;
    int[] columnLeft;
    int[] columnRight;
    float[] columnFraction;

    bool doneFlag = true;
    bool failedFlag;

    // False from a request until the texture has its new size (or the resize has failed).
    public bool done { get { return Volatile.Read(ref doneFlag); } }

    // The last resize failed and left the texture as it was.
    public bool failed { get { return Volatile.Read(ref failedFlag); } }

    public void Point(Texture2D texture, int width, int height)
    {
        Volatile.Write(ref doneFlag, false);
        StartCoroutine_Auto(ScaleCoroutine(texture, width, height, false));
    }

    public void Bilinear(Texture2D texture, int width, int height)
    {
        Bilinear(texture, width, height, true);
    }

    // upload false leaves the result in the texture's pixels alone, for a caller that changes it
    // further before anything draws it: the device keeps a copy of every upload (two, of a size
    // that is not a power of two), which a step between pictures need not pay for.
    public void Bilinear(Texture2D texture, int width, int height, bool upload)
    {
        Volatile.Write(ref doneFlag, false);
        StartCoroutine_Auto(ScaleCoroutine(texture, width, height, true, upload));
    }

    public IEnumerator ScaleCoroutine(Texture2D texture, int width, int height, bool filtered)
    {
        return ScaleCoroutine(texture, width, height, filtered, true);
    }

    public IEnumerator ScaleCoroutine(Texture2D texture, int width, int height, bool filtered, bool upload)
    {
        Volatile.Write(ref doneFlag, false);
        Volatile.Write(ref failedFlag, false);
        try
        {
            ScaleInBands(texture, width, height, filtered, SystemInfo.processorCount);
            if (upload)
                texture.Apply();
        }
        catch (Exception e)
        {
            Volatile.Write(ref failedFlag, true);
            Debug.Log(ContentNames.Errors.RescaleFailed + e.Message);
        }
        Volatile.Write(ref doneFlag, true);
        yield return null;
    }

    // The resized pixels (rows bottom-up, as textures hold them) with at most `processors` shares.
    // A share that throws still counts itself finished, so the wait always ends; its error is then
    // thrown here.
    public Color[] ScalePixels(Color[] source, int width, int height, int toWidth, int toHeight, bool filtered,
        int processors)
    {
        return ScaleRows(source, 0, width, height, toWidth, toHeight, 0, toHeight, filtered, processors, null, 0);
    }

    // The texture's pixels packed to one byte a channel, then the result made and written band by
    // band, each band reading only the source rows it samples. Nothing is changed when the source
    // cannot be read.
    void ScaleInBands(Texture2D texture, int toWidth, int toHeight, bool filtered, int processors)
    {
        int width = texture.width, height = texture.height;
        int rowsPerRead = rowsPerBand;
        byte[] packed = new byte[checked(width * height * 4)];
        for (int first = 0; first < height; first += rowsPerRead)
        {
            int rows = Math.Min(rowsPerRead, height - first);
            Pack(texture.GetPixels(0, first, width, rows), packed, first * width * 4);
        }
        texture.Resize(toWidth, toHeight);
        Color[] sourceBand = null;
        Color[] resultBand = null;
        try
        {
            for (int first = 0; first < toHeight; first += rowsPerRead)
            {
                int end = Math.Min(first + rowsPerRead, toHeight);
                int from, to;
                SourceRows(width, height, toWidth, toHeight, filtered, first, end, out from, out to);
                int count = (to - from) * width;
                if (sourceBand == null || sourceBand.Length < count)
                    sourceBand = new Color[Math.Max(count, (rowsPerRead + 2) * width)];
                Unpack(packed, from * width * 4, sourceBand, count);
                resultBand = ScaleRows(sourceBand, from, width, height, toWidth, toHeight, first, end, filtered,
                    processors, resultBand, Math.Min(processors, rowsPerRead) - 1);
                texture.SetPixels(0, first, toWidth, end - first, resultBand);
            }
        }
        finally
        {
            StopPool();
        }
    }

    // Starts up to `count` workers for the bands of one resize (fewer when threads cannot be had).
    void StartPool(int count)
    {
        object gate = new object();
        poolGate = gate;
        poolGeneration = 0;
        poolShares = null;
        var started = new System.Collections.Generic.List<Thread>();
        for (int i = 0; i < count; i++)
        {
            int index = i;
            try
            {
                Thread thread = new Thread(() => PoolLoop(gate, index));
                thread.IsBackground = true;
                thread.Start();
                started.Add(thread);
            }
            catch (Exception)
            {
                break;
            }
        }
        pool = started.ToArray();
    }

    void StopPool()
    {
        object gate = poolGate;
        if (gate == null)
            return;
        lock (gate)
        {
            poolGate = null;
            poolShares = null;
            Monitor.PulseAll(gate);
        }
        pool = null;
    }

    // A worker of the pool: for every band, the share of its index (none when the band has fewer
    // shares), counted finished whatever it did.
    void PoolLoop(object gate, int index)
    {
        int seen = 0;
        while (true)
        {
            ThreadData share;
            lock (gate)
            {
                while (poolGate == gate && poolGeneration == seen)
                    Monitor.Wait(gate);
                if (poolGate != gate)
                    return;
                seen = poolGeneration;
                share = index < poolShares.Length - 1 ? poolShares[index] : null;
            }
            if (share != null)
                RunShare(share);
            else
                Interlocked.Increment(ref finishedWorkers);
        }
    }

    static void Pack(Color[] pixels, byte[] packed, int at)
    {
        for (int i = 0; i < pixels.Length; i++, at += 4)
        {
            packed[at] = (byte)(pixels[i].r * 255f + 0.5f);
            packed[at + 1] = (byte)(pixels[i].g * 255f + 0.5f);
            packed[at + 2] = (byte)(pixels[i].b * 255f + 0.5f);
            packed[at + 3] = (byte)(pixels[i].a * 255f + 0.5f);
        }
    }

    static void Unpack(byte[] packed, int at, Color[] pixels, int count)
    {
        if (byteValues == null)
        {
            float[] values = new float[256];
            for (int b = 0; b < 256; b++)
                values[b] = b / 255f;
            byteValues = values;
        }
        float[] v = byteValues;
        for (int i = 0; i < count; i++, at += 4)
        {
            pixels[i].r = v[packed[at]];
            pixels[i].g = v[packed[at + 1]];
            pixels[i].b = v[packed[at + 2]];
            pixels[i].a = v[packed[at + 3]];
        }
    }

    // The source rows [from, to) that result rows [first, end) sample, worked out as the samplers
    // work out each row's.
    void SourceRows(int width, int height, int toWidth, int toHeight, bool filtered, int first, int end, out int from,
        out int to)
    {
        SetRatios(width, height, toWidth, toHeight, filtered);
        int lastRow = height - 1;
        if (filtered)
        {
            float fFirst = first * yRatio;
            float fLast = (end - 1) * yRatio;
            from = (int)Math.Floor(fFirst);
            int last = (int)Math.Floor(fLast);
            to = (last < lastRow ? last + 1 : lastRow) + 1;
        }
        else
        {
            from = (int)(yRatio * first);
            to = (int)(yRatio * (end - 1)) + 1;
        }
        from = Math.Max(0, Math.Min(from, lastRow));
        to = Math.Max(from + 1, Math.Min(to, height));
    }

    void SetRatios(int width, int height, int toWidth, int toHeight, bool filtered)
    {
        if (filtered)
        {
            xRatio = (float)(1.0 / (toWidth / (double)(width - 1)));
            yRatio = (float)(1.0 / (toHeight / (double)(height - 1)));
        }
        else
        {
            xRatio = (float)(width / (double)toWidth);
            yRatio = (float)(height / (double)toHeight);
        }
    }

    // Result rows [first, end) of a toWidth x toHeight picture, from `source`, which holds the
    // source's rows from `sourceFirst` on. `into` is filled when it is large enough, else a new
    // array is made. With `pooled` above 0 the shares go to the resize's set of workers (started
    // with that many on first use), else to threads of their own.
    Color[] ScaleRows(Color[] source, int sourceFirst, int width, int height, int toWidth, int toHeight, int first,
        int end, bool filtered, int processors, Color[] into, int pooled)
    {
        int rows = end - first;
        sourcePixels = source;
        sourceFirstRow = sourceFirst;
        resultFirstRow = first;
        resultPixels = into != null && into.Length >= toWidth * rows ? into : new Color[toWidth * rows];
        bilinear = filtered;
        SetRatios(width, height, toWidth, toHeight, filtered);
        sourceWidth = width;
        sourceHeight = height;
        newWidth = toWidth;
        if (filtered)
            PrepareColumns();
        workerCount = Math.Min(processors, rows);
        finishedWorkers = 0;
        ThreadData[] shares;
        if (workerCount < 2)
        {
            workerCount = 1;
            shares = new[] { new ThreadData(first, end) };
            RunShare(shares[0]);
        }
        else if (pooled > 0)
        {
            rowsPerWorker = rows / workerCount;
            shares = new ThreadData[workerCount];
            for (int i = 0; i < workerCount; i++)
                shares[i] = new ThreadData(first + rowsPerWorker * i,
                    i == workerCount - 1 ? end : first + rowsPerWorker * (i + 1));
            RunOnPool(shares, pooled);
        }
        else
        {
            rowsPerWorker = rows / workerCount;
            shares = new ThreadData[workerCount];
            for (int i = 0; i < workerCount - 1; i++)
            {
                shares[i] = new ThreadData(first + rowsPerWorker * i, first + rowsPerWorker * (i + 1));
                work = shares[i];
                try
                {
                    worker = new Thread(RunShare);
                    worker.IsBackground = true;
                    worker.Start(work);
                }
                catch (Exception)
                {
                    // No thread to be had: this share runs here instead.
                    RunShare(work);
                }
            }
            shares[workerCount - 1] = new ThreadData(first + rowsPerWorker * (workerCount - 1), end);
            RunShare(shares[workerCount - 1]);
            SpinWait spin = new SpinWait();
            while (Volatile.Read(ref finishedWorkers) < workerCount)
                spin.SpinOnce();
        }
        // Neither array is held past the call: a large picture's are megabytes each, and the next
        // request's would otherwise be made while these still count as live.
        sourcePixels = null;
        Color[] result = resultPixels;
        resultPixels = null;
        foreach (ThreadData share in shares)
        {
            if (share.error != null)
                throw share.error;
        }
        return result;
    }

    // The last share runs here, as do shares no worker could be started for; then the wait until
    // every worker has counted itself for this band.
    void RunOnPool(ThreadData[] shares, int pooled)
    {
        if (pool == null)
            StartPool(pooled);
        int workers = pool.Length;
        int expected = workers + Math.Max(0, shares.Length - 1 - workers) + 1;
        finishedWorkers = 0;
        lock (poolGate)
        {
            poolShares = shares;
            poolGeneration++;
            Monitor.PulseAll(poolGate);
        }
        for (int i = workers; i < shares.Length - 1; i++)
            RunShare(shares[i]);
        RunShare(shares[shares.Length - 1]);
        SpinWait spin = new SpinWait();
        while (Volatile.Read(ref finishedWorkers) < expected)
            spin.SpinOnce();
    }

    void RunShare(object data)
    {
        ThreadData share = (ThreadData)data;
        try
        {
            if (bilinear)
                BilinearRows(share.first, share.end);
            else
                PointRows(share.first, share.end);
        }
        catch (Exception e)
        {
            share.error = e;
        }
        finally
        {
            Interlocked.Increment(ref finishedWorkers);
        }
    }

    void PointRows(int first, int end)
    {
        Color[] source = sourcePixels;
        Color[] result = resultPixels;
        for (int y = first; y < end; y++)
        {
            int row = ((int)(yRatio * y) - sourceFirstRow) * sourceWidth;
            int line = (y - resultFirstRow) * newWidth;
            for (int x = 0; x < newWidth; x++)
                result[line + x] = source[row + (int)(xRatio * x)];
        }
    }

    // The right and upper neighbours clamp to the last column and row, so a source one pixel wide
    // or high never reads past its row. The channels are blended in place (no colour made per
    // step), in the order of a per-channel lerp: across each row first, then between the rows.
    void BilinearRows(int first, int end)
    {
        Color[] source = sourcePixels;
        Color[] result = resultPixels;
        int[] left = columnLeft;
        int[] right = columnRight;
        float[] across = columnFraction;
        int width = newWidth;
        int lastRow = sourceHeight - 1;
        for (int y = first; y < end; y++)
        {
            float fy = y * yRatio;
            int y0 = (int)Math.Floor(fy);
            int y1 = y0 < lastRow ? y0 + 1 : lastRow;
            int row0 = (y0 - sourceFirstRow) * sourceWidth;
            int row1 = (y1 - sourceFirstRow) * sourceWidth;
            float ty = fy - y0;
            int line = (y - resultFirstRow) * width;
            for (int x = 0; x < width; x++)
            {
                float tx = across[x];
                int a = row0 + left[x], b = row0 + right[x], c = row1 + left[x], d = row1 + right[x];
                float topR = source[a].r + (source[b].r - source[a].r) * tx;
                float topG = source[a].g + (source[b].g - source[a].g) * tx;
                float topB = source[a].b + (source[b].b - source[a].b) * tx;
                float topA = source[a].a + (source[b].a - source[a].a) * tx;
                float bottomR = source[c].r + (source[d].r - source[c].r) * tx;
                float bottomG = source[c].g + (source[d].g - source[c].g) * tx;
                float bottomB = source[c].b + (source[d].b - source[c].b) * tx;
                float bottomA = source[c].a + (source[d].a - source[c].a) * tx;
                result[line + x].r = topR + (bottomR - topR) * ty;
                result[line + x].g = topG + (bottomG - topG) * ty;
                result[line + x].b = topB + (bottomB - topB) * ty;
                result[line + x].a = topA + (bottomA - topA) * ty;
            }
        }
    }

    // The source columns and weights of every result column, worked out once per resize on the
    // calling thread (the same for every row). The tables are kept for the next resize to the
    // same width.
    void PrepareColumns()
    {
        if (columnLeft == null || columnLeft.Length != newWidth)
        {
            columnLeft = new int[newWidth];
            columnRight = new int[newWidth];
            columnFraction = new float[newWidth];
        }
        int lastColumn = sourceWidth - 1;
        for (int x = 0; x < newWidth; x++)
        {
            float fx = x * xRatio;
            int x0 = (int)Math.Floor(fx);
            columnLeft[x] = x0;
            columnRight[x] = x0 < lastColumn ? x0 + 1 : lastColumn;
            columnFraction[x] = fx - x0;
        }
    }
}
