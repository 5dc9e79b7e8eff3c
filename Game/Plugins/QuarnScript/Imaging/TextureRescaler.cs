using System;
using System.Collections;
using System.Threading;
using QuarnEngine;
using QuarnGame;

// Resizes a texture in place, by point sampling or bilinear filtering. The rows of the result are
// split over one worker per processor (never more workers than rows); the last share runs on the
// calling thread, which waits for the others and then applies the result. One resize at a time.
public class TextureRescaler : MonoBehaviour
{
    Color[] sourcePixels;
    Color[] resultPixels;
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
            Color[] result = ScalePixels(texture.GetPixels(), texture.width, texture.height, width, height, filtered,
                SystemInfo.processorCount);
            texture.Resize(width, height);
            texture.SetPixels(result);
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
        sourcePixels = source;
        resultPixels = new Color[toWidth * toHeight];
        bilinear = filtered;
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
        sourceWidth = width;
        sourceHeight = height;
        newWidth = toWidth;
        if (filtered)
            PrepareColumns();
        workerCount = Math.Min(processors, toHeight);
        finishedWorkers = 0;
        ThreadData[] shares;
        if (workerCount < 2)
        {
            workerCount = 1;
            shares = new[] { new ThreadData(0, toHeight) };
            RunShare(shares[0]);
        }
        else
        {
            rowsPerWorker = toHeight / workerCount;
            shares = new ThreadData[workerCount];
            for (int i = 0; i < workerCount - 1; i++)
            {
                shares[i] = new ThreadData(rowsPerWorker * i, rowsPerWorker * (i + 1));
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
            shares[workerCount - 1] = new ThreadData(rowsPerWorker * (workerCount - 1), toHeight);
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
            int row = (int)(yRatio * y) * sourceWidth;
            int line = y * newWidth;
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
            int row0 = y0 * sourceWidth;
            int row1 = y1 * sourceWidth;
            float ty = fy - y0;
            int line = y * width;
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
