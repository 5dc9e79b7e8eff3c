using QuarnEngine;

// The pixels of a texture, read once on the main thread so the encoder's worker never touches the
// engine. Reads outside the image clamp to its edge.
public class JpegPixelSource
{
    public int width;
    public int height;
    public Color[] pixels;

    public JpegPixelSource(Texture2D texture)
    {
        width = texture.width;
        height = texture.height;
        pixels = texture.GetPixels();
    }

    public JpegPixelSource(int width, int height, Color[] pixels)
    {
        this.width = width;
        this.height = height;
        this.pixels = pixels;
    }

    public Color GetPixel(int x, int y)
    {
        x = x < 0 ? 0 : (x >= width ? width - 1 : x);
        y = y < 0 ? 0 : (y >= height ? height - 1 : y);
        return pixels[y * width + x];
    }
}
