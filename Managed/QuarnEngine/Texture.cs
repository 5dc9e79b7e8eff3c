using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Any texture: its data size is fixed by the texture itself.
    public class Texture : Object
    {
        public virtual int width { get { return Internal_GetWidth(this); } set { throw new QuarnException("not implemented"); } }
        public virtual int height { get { return Internal_GetHeight(this); } set { throw new QuarnException("not implemented"); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetWidth(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHeight(Texture texture);
    }

    // A texture whose pixels scripts may read and write while it is readable.
    public class Texture2D : Texture
    {
        public Texture2D(int width, int height) { Internal_Create(this, width, height, 5, true); }
        public Texture2D(int width, int height, int format, bool mipmap) { Internal_Create(this, width, height, format, mipmap); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Texture2D mono, int width, int height, int format, bool mipmap);

        public bool Resize(int width, int height) { return Internal_ResizeWH(width, height); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_ResizeWH(int width, int height);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool LoadImage(byte[] data);

        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            SetPixels(0, 0, w, h, colors, miplevel);
        }
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors) { SetPixels(x, y, blockWidth, blockHeight, colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);

        public Color[] GetPixels() { return GetPixels(0); }
        public Color[] GetPixels(int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            return GetPixels(0, 0, w, h, miplevel);
        }
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight) { return GetPixels(x, y, blockWidth, blockHeight, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel);

        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        public void ReadPixels(Rect source, int destX, int destY) { INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, true); }
        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps) { INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY, bool recalculateMipMaps);
    }

    // A texture cameras can draw into.
    public class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = 7;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateRenderTexture(RenderTexture rt);

        public override int width { get { return Internal_GetWidth(this); } set { Internal_SetWidth(this, value); } }
        public override int height { get { return Internal_GetHeight(this); } set { Internal_SetHeight(this, value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetWidth(RenderTexture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHeight(RenderTexture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetWidth(RenderTexture texture, int width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHeight(RenderTexture texture, int height);

        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPowerOfTwo { [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Low-level drawing state.
    public sealed class GL
    {
        // Flips the winding of back faces, for drawing mirrored views.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetRevertBackfacing(bool revertBackFaces);
    }
}
