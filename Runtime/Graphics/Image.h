#pragma once
// Images: rectangles of pixels in one texture format, stored bottom row first. ImageReference is
// the common description; ImageView describes someone else's memory, Image owns its own.
#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"

class ImageReference
{
public:
    ImageReference() = default;

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + int64_t(y) * m_RowBytes; }
    bool IsEmpty() const { return m_Image == nullptr; }

protected:
    void Describe(int width, int height, int rowBytes, int format, uint8_t* data);

    int32_t m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

class ImageView : public ImageReference
{
public:
    ImageView() = default;
    // Keeps the pointer only for a positive size and a format with a pixel layout (1 to 8).
    ImageView(int width, int height, int rowBytes, int format, void* data);
};

class Image : public ImageReference
{
public:
    Image() = default;
    // Allocates width x height pixels plus one spare pixel; no memory for a bad size or format.
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Changes size or format, keeping the content through a blit with the given mode.
    void Reformat(int width, int height, int format, int blitMode);
};

// Scaling modes of BlitImage.
enum ImageBlitMode
{
    kImageBlitCopy = 0,
    kImageBlitNearest = 1,
    kImageBlitBilinear = 2,
};

void BlitImage(const ImageReference& destination, const ImageReference& source, int mode);
void FlipImageVertically(const ImageReference& image);
// A view of a rectangle, clipped to the image.
ImageView SubRect(const ImageReference& image, int x, int y, int width, int height);
// Repeats the last used column and row over the rest of the image.
void PadImageEdges(const ImageReference& image, int usedWidth, int usedHeight);
// Fills levels 1.. of an uncompressed chain from its level 0.
void BuildMipLevels(uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format);
// Copies compressed block rows into a larger level, zero-filling the rest when asked.
void CopyBlocksWithPadding(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                           int destinationWidth, int destinationHeight, bool zeroFill);
bool ReadImageBlock(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colors);
bool WriteImageBlock(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                     int arraySize, const ColorRGBAf* colors);
