#pragma once
// Full-screen post-processing of a camera: with filters present the camera draws its scene into a
// temporary texture, then each filter reads the previous image and writes the next, the last one
// into the camera's real target. Blits copy one texture into another through a material.
// Main thread only.
#include <vector>

class Object;
class RenderTexture;
class Texture;
namespace Quarn
{
class Material;
}

typedef void (*ImageFilterFunction)(Object* owner, RenderTexture* source, RenderTexture* destination);
typedef int (*ImageFilterPriorityFunction)(Object* owner);

// One filter; entries compare as a whole.
struct ImageFilter
{
    Object* owner;
    ImageFilterFunction filter;
    ImageFilterPriorityFunction priority;
    bool operator==(const ImageFilter& o) const
    {
        return owner == o.owner && filter == o.filter && priority == o.priority;
    }
};

class ImageFilters
{
public:
    // Kept in ascending priority (evaluated anew at every insertion); equal ones in insertion order.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool HasFilters() const { return !m_Filters.empty(); }
    const std::vector<ImageFilter>& GetFilters() const { return m_Filters; }

    // Takes the texture the camera draws its scene into when there are filters (or force); null
    // when there is none.
    RenderTexture* Prepare(bool force);
    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    // Runs the filters into finalTarget (null: the screen) and gives back exactly the temporary
    // textures this frame took.
    void DoRender(RenderTexture* finalTarget, bool force);

    // pass -1 draws every pass; a pass outside the material's is reported and draws nothing.
    static void Blit(Texture* source, RenderTexture* destination, Quarn::Material* material, int pass);
    static void BlitCopy(Texture* source, RenderTexture* destination);
    // The shared blit-copy material (forgotten at clean-up, not destroyed).
    static Quarn::Material* GetBlitCopyMaterial();
    static void CleanupClass();

private:
    std::vector<ImageFilter> m_Filters;
    RenderTexture* m_FirstTarget = nullptr;
};
