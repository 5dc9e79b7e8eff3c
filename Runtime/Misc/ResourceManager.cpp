/*
 * Keeps a sorted table of the engine's built-in objects and answers lookups by name and class. It
 * also holds the serialized container of the project's resources. InitializeResourcesFromTable
 * turns rows of path ID, name and class name into entries, resolves each to an instance ID through
 * the persistent manager, and sorts the entries by name and then class ID. GetResource
 * binary-searches that table, dereferences the entry's instance ID and checks the class of the
 * result. ResourceManager itself only serializes its path-to-object multimap after its base class
 * data.
 */
#include "Runtime/Misc/ResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Misc/SerializedMultimap.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Path ID, file name and class name of each built-in object. One file name can appear under
// several classes, as Arial.ttf does for Texture2D, Material and Font, so a lookup needs both the
// name and the class. Entries keep pointers to these literals.
const BuiltinResourceRow kDefaultRows[] = {
    // Shaders.
    {1, "Normal-DiffuseFast.shader", "Shader"},
    {2, "Normal-Bumped.shader", "Shader"},
    {3, "Normal-Glossy.shader", "Shader"},
    {4, "Normal-BumpSpec.shader", "Shader"},
    {5, "Normal-DiffuseDetail.shader", "Shader"},
    {6, "Normal-VertexLit.shader", "Shader"},
    {7, "Normal-Diffuse.shader", "Shader"},
    {8, "Normal-Parallax.shader", "Shader"},
    {9, "Normal-ParallaxSpec.shader", "Shader"},
    {10, "Illumin-Diffuse.shader", "Shader"},
    {11, "Illumin-Bumped.shader", "Shader"},
    {12, "Illumin-Glossy.shader", "Shader"},
    {13, "Illumin-BumpSpec.shader", "Shader"},
    {14, "Illumin-VertexLit.shader", "Shader"},
    {15, "Illumin-Parallax.shader", "Shader"},
    {16, "Illumin-ParallaxSpec.shader", "Shader"},
    {20, "Reflect-Diffuse.shader", "Shader"},
    {21, "Reflect-Bumped.shader", "Shader"},
    {22, "Reflect-Glossy.shader", "Shader"},
    {23, "Reflect-BumpSpec.shader", "Shader"},
    {24, "Reflect-VertexLit.shader", "Shader"},
    {25, "Reflect-BumpNolight.shader", "Shader"},
    {26, "Reflect-BumpVertexLit.shader", "Shader"},
    {27, "Reflect-Parallax.shader", "Shader"},
    {28, "Reflect-ParallaxSpec.shader", "Shader"},
    {30, "Alpha-Diffuse.shader", "Shader"},
    {31, "Alpha-Bumped.shader", "Shader"},
    {32, "Alpha-Glossy.shader", "Shader"},
    {33, "Alpha-BumpSpec.shader", "Shader"},
    {34, "Alpha-VertexLit.shader", "Shader"},
    {35, "Alpha-Parallax.shader", "Shader"},
    {36, "Alpha-ParallaxSpec.shader", "Shader"},
    {50, "AlphaTest-VertexLit.shader", "Shader"},
    {51, "AlphaTest-Diffuse.shader", "Shader"},
    {52, "AlphaTest-Bumped.shader", "Shader"},
    {53, "AlphaTest-Glossy.shader", "Shader"},
    {54, "AlphaTest-BumpSpec.shader", "Shader"},
    {60, "Shadow-ScreenBlur.shader", "Shader"},
    {61, "Camera-DepthTexture.shader", "Shader"},
    {62, "Camera-DepthNormalTexture.shader", "Shader"},
    {63, "Internal-PrePassLighting.shader", "Shader"},
    {64, "Internal-PrePassCollectShadows.shader", "Shader"},
    {65, "Internal-CombineDepthNormals.shader", "Shader"},
    {66, "Internal-BlitCopy.shader", "Shader"},
    {100, "Decal.shader", "Shader"},
    {101, "Flare.shader", "Shader"},
    {102, "Internal-Flare.shader", "Shader"},
    {103, "skybox cubed.shader", "Shader"},
    {104, "skybox.shader", "Shader"},
    {105, "Internal-Halo.shader", "Shader"},
    {200, "Particle Add.shader", "Shader"},
    {201, "Particle AddMultiply.shader", "Shader"},
    {202, "Particle AddSmooth.shader", "Shader"},
    {203, "Particle Alpha Blend.shader", "Shader"},
    {205, "Particle Multiply.shader", "Shader"},
    {206, "Particle MultiplyDouble.shader", "Shader"},
    {207, "Particle Premultiply Blend.shader", "Shader"},
    {208, "Particle VertexLit Blended.shader", "Shader"},
    {9000, "Internal-GUITextureClip.shader", "Shader"},
    {9001, "Internal-GUITextureClipText.shader", "Shader"},
    {9002, "Internal-GUITexture.shader", "Shader"},
    {9003, "Internal-GUITextureBlit.shader", "Shader"},
    {10101, "Font.shader", "Shader"},
    // Textures.
    {10001, "Soft.psd", "Texture2D"},
    {10103, "Arial.ttf", "Texture2D"},
    {10300, "Default-Particle.psd", "Texture2D"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    // Materials.
    {10100, "Arial.ttf", "Material"},
    {10301, "Default-Particle.mat", "Material"},
    {10302, "Default-Diffuse.mat", "Material"},
    // Font.
    {10102, "Arial.ttf", "Font"},
    // Meshes.
    {10200, "Sphere.fbx", "Mesh"},
    {10202, "Cube.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    // GUI skin and scripts.
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {12000, "Terrain", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
};

// Orders by name byte-wise, then by class ID, which is the order GetResource searches in. The
// three Arial.ttf rows end up next to each other, ordered by class ID.
bool EntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b)
{
    const int c = std::strcmp(a.name, b.name);
    return c != 0 ? c < 0 : a.classID < b.classID;
}
}

const char* const BuiltinResourceManager::kResourcePath = "library/quarn default resources";

BuiltinResourceManager& GetBuiltinResourceManager()
{
    static BuiltinResourceManager manager;
    return manager;
}

// The count is the element count of the static array, computed at compile time.
const BuiltinResourceRow* BuiltinResourceManager::GetDefaultRows(size_t* count)
{
    *count = sizeof(kDefaultRows) / sizeof(kDefaultRows[0]);
    return kDefaultRows;
}

void BuiltinResourceManager::InitializeResources()
{
    size_t count = 0;
    const BuiltinResourceRow* rows = GetDefaultRows(&count);
    InitializeResourcesFromTable(kResourcePath, rows, count);
}

// Replaces any earlier table. Names are kept as pointers into rows, so the rows must outlive every
// lookup. An unregistered class name gives class ID -1; such entries stay in the table but can
// never be returned. Instance IDs are computed here only from the path and path ID, and no object
// is read.
void BuiltinResourceManager::InitializeResourcesFromTable(const std::string& resourcePath, const BuiltinResourceRow* rows,
                                                          size_t rowCount)
{
    m_ResourcePath = resourcePath;
    m_Filled = true;
    m_Entries.clear();
    m_Entries.reserve(rowCount);
    PersistentManager& persistent = GetPersistentManager();
    for (size_t i = 0; i < rowCount; ++i)
    {
        BuiltinResourceEntry entry;
        entry.name = rows[i].name;
        entry.classID = ClassIDFromName(rows[i].className);
        entry.pathID = rows[i].pathID;
        entry.instanceID = persistent.InstanceIDFromPathAndPathID(m_ResourcePath, entry.pathID);
        m_Entries.push_back(entry);
    }
    // Sorting once after all rows are in lets GetResource use lower_bound. Rows with the same name
    // and class keep no defined order relative to each other.
    std::sort(m_Entries.begin(), m_Entries.end(), EntryLess);
}

// After this, GetResource returns null until the table is filled again.
void BuiltinResourceManager::Clear()
{
    m_Entries.clear();
    m_ResourcePath.clear();
    m_Filled = false;
}

// lower_bound finds the first entry not less than (name, class). The match check then rejects a
// neighbour whose name or class differs, so a name absent from the table returns null without
// logging.
Object* BuiltinResourceManager::GetResource(ClassID classID, const std::string& name)
{
    // Rows of classes this build does not register carry -1 and never answer.
    if (!m_Filled || classID == -1)
        return nullptr;
    // The key borrows the buffer of name only for the search. Its path and instance IDs are left 0
    // because EntryLess ignores them.
    BuiltinResourceEntry key {name.c_str(), classID, 0, 0};
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, EntryLess);
    if (it == m_Entries.end() || it->classID != classID || std::strcmp(it->name, key.name) != 0)
        return nullptr;

    // A resolved object of another class, or one that cannot be resolved, counts as a failure and
    // is logged.
    Object* object = DereferenceInstanceID(it->instanceID);
    if (object && object->IsDerivedFrom(classID))
        return object;
    LogMessageString("The resource " + name + " could not be loaded from the resource file!", 0,
                     "Runtime/Misc/ResourceManager", 692, kLogModeError);
    return nullptr;
}

// --- ResourceManager

IMPLEMENT_CLASS(ResourceManager)

ResourceManager::ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

ResourceManager::~ResourceManager()
{
}

// Base class fields are transferred before the container, so they come first in the serialized
// data.
template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Container);
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

ResourceManager* GetResourceManagerPtr()
{
    // Looks up the resource manager slot of the manager table.
    return GetManagerFromTableAs<ResourceManager>(kResourceManager);
}
