// Text assets, the shader-name mapper, built-in resources, the resource container and asset bundles.
#include "SettingsTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"

// A shader stand-in: the mapper only needs the class and the hide flags. When the engine's own shader
// class is linked it takes the class ID first and the tests use it instead.
class TestShader : public TextAsset
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestShader, TextAsset, CLASS_Shader)
public:
    TestShader(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode) {}
    ~TestShader() override {}
};
IMPLEMENT_CLASS(TestShader)

namespace
{
class AssetTest : public SettingsTest
{
protected:
    // The shader is created by class ID, so whichever class holds CLASS_Shader is used. EXPECT is
    // used rather than ASSERT because this helper returns a value.
    Object* NewShader(int hideFlags = 0)
    {
        Object* shader = CreateObjectByClassID(CLASS_Shader);
        EXPECT_NE(shader, nullptr);
        shader->SetHideFlags(hideFlags);
        return shader;
    }
};

// Replaces every reference by its value plus 1000.
class ShiftIDs : public GenerateIDFunctor
{
public:
    // Zero, the null reference, stays zero; for example, 22 becomes 1022.
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override { return id == 0 ? 0 : id + 1000; }
};
}

TEST(TextAssetText, TextScriptsCannotReadIsReducedToPlainBytes)
{
    struct Case
    {
        std::string text;
        bool keepAsIs;
        std::string stored;
    };
    // When keepAsIs is false and the text is not valid UTF-8, every byte above 126 is dropped,
    // including otherwise valid sequences in the same text. Valid UTF-8 and embedded zero bytes
    // pass through unchanged. keepAsIs stores the bytes exactly as given.
    const Case cases[] = {
        {"\xE9" "abc", false, "abc"},
        {"\xE9" "abc", true, "\xE9" "abc"},
        {"h\xC3\xA9llo", false, "h\xC3\xA9llo"},            // valid UTF-8 stays whole
        {"\xC3\xA9\x7F~x\xFF", false, "~x"},               // one bad byte drops every byte above 126
        {"\xC0\xAF", false, ""},                             // overlong form
        {"\xED\xA0\x80", false, ""},                         // encoded surrogate
        {"\xE2\x82", false, ""},                             // cut short
        {std::string("a\0b", 3), false, std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        TextAsset* text = static_cast<TextAsset*>(CreateObjectByClassID(CLASS_TextAsset));
        // SetText reports success even when bytes were dropped.
        EXPECT_TRUE(text->SetText(c.text, c.keepAsIs));
        EXPECT_EQ(text->GetScript(), c.stored);
        DeleteObject(text);
    }
}

TEST_F(AssetTest, TextAssetStreamsNameTextAndPath)
{
    TextAsset* text = static_cast<TextAsset*>(CreateObjectByClassID(CLASS_TextAsset));
    text->SetName("Notes");
    text->SetScript(std::string("bin\0ary", 7));
    text->SetPathName("Assets/Notes.bytes");
    // The name, script and path are each written as an aligned string, in that order, and nothing
    // else is written.
    std::vector<UInt8> bytes = WriteObjectBytes(*text);
    std::vector<UInt8> expected;
    AppendAlignedString(expected, "Notes");
    AppendAlignedString(expected, std::string("bin\0ary", 7));
    AppendAlignedString(expected, "Assets/Notes.bytes");
    EXPECT_EQ(bytes, expected);

    TextAsset* read = static_cast<TextAsset*>(CreateObjectByClassID(CLASS_TextAsset));
    ASSERT_FALSE(ReadObjectBytes(*read, bytes).outOfBounds);
    EXPECT_STREQ(read->GetName(), "Notes");
    EXPECT_EQ(read->GetScript(), std::string("bin\0ary", 7));
    // After reading, the script class name is empty.
    EXPECT_EQ(read->GetScriptClassName(), "");

    TypeDescription tree;
    GenerateTypeDescription(*read, tree, 0);
    EXPECT_EQ(tree.m_Type, "TextAsset");
    // Both the script and the path fields carry bit 1 in their meta flags.
    EXPECT_EQ(FindChildByPath(tree, "m_Script")->m_MetaFlag & 1, 1u);
    EXPECT_EQ(FindChildByPath(tree, "m_PathName")->m_MetaFlag & 1, 1u);
}

TEST(ScriptMapperAliases, OldNamesMapToCurrentNamesExactly)
{
    // Aliases match exactly, including the leading space and letter case. A current name such as
    // "Specular" is not an alias of anything, and the empty string finds nothing.
    const std::pair<const char*, const char*> cases[] = {
        {" Glossy", "Specular"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
        {" Decal", "Decal"},
        {"Glossy", nullptr},
        {" glossy", nullptr},
        {"Specular", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        const char* target = ScriptMapper::FindAliasTarget(c.first);
        if (c.second == nullptr)
            EXPECT_EQ(target, nullptr) << '"' << c.first << '"';
        else
            EXPECT_STREQ(target, c.second) << '"' << c.first << '"';
    }
}

TEST_F(AssetTest, ShaderLookupPrefersOrdinaryShadersAndFollowsAliases)
{
    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectByClassID(CLASS_ScriptMapper));
    ASSERT_NE(mapper, nullptr);
    Object* specular = NewShader();
    mapper->AddShader(specular, "Specular");
    // " Glossy" is an alias whose target is the shader registered as "Specular".
    EXPECT_EQ(mapper->FindShader(" Glossy"), specular);
    EXPECT_EQ(mapper->FindShader("Glossy"), nullptr);
    // The lookup is case-sensitive.
    EXPECT_EQ(mapper->FindShader("specular"), nullptr);

    // Hidden internal shaders answer only when no ordinary one of the name exists, in either order.
    for (bool hiddenFirst : {true, false})
    {
        // One shader of each pair has hide flags 13 and the other 0; the loop tries both orders of
        // adding them.
        Object* first = NewShader(hiddenFirst ? 13 : 0);
        Object* second = NewShader(hiddenFirst ? 0 : 13);
        mapper->AddShader(first, "Diffuse");
        mapper->AddShader(second, "Diffuse");
        // The shader with hide flags 0 wins whichever was added first.
        EXPECT_EQ(mapper->FindShader("Diffuse"), hiddenFirst ? second : first);
        EXPECT_EQ(mapper->FindShader(" Diffuse"), hiddenFirst ? second : first);
        mapper->RemoveShader(hiddenFirst ? second : first);
        EXPECT_EQ(mapper->FindShader("Diffuse"), hiddenFirst ? first : second) << "the hidden one is all that is left";
        // Both are removed so the next pass starts without a "Diffuse" entry, and the emptiness
        // checks at the end hold.
        mapper->RemoveShader(hiddenFirst ? first : second);
    }

    EXPECT_TRUE(mapper->RemoveShader(specular));
    // Removing a shader that is no longer mapped returns false.
    EXPECT_FALSE(mapper->RemoveShader(specular));
    EXPECT_EQ(mapper->FindShader("Specular"), nullptr);
    // Removing must clear both directions of the mapping.
    EXPECT_TRUE(mapper->GetShaders().m_ObjectToName.empty());
    EXPECT_TRUE(mapper->GetShaders().m_NameToObject.empty());
}

TEST_F(AssetTest, MapperReadKeepsTheFirstNameOfAShaderListedTwice)
{
    Object* shader = NewShader();
    Object* other = NewShader();
    const InstanceID id = shader->GetInstanceID();
    // A count of 3, then three pairs, each a reference (instance ID word, then 0) followed by its
    // name. The shader appears twice, as "First" and then "Second", and then the other shader
    // appears as "Other".
    std::vector<UInt8> bytes = LittleEndianWords({3, id, 0});
    AppendAlignedString(bytes, "First");
    std::vector<UInt8> more = LittleEndianWords({id, 0});
    bytes.insert(bytes.end(), more.begin(), more.end());
    AppendAlignedString(bytes, "Second");
    more = LittleEndianWords({other->GetInstanceID(), 0});
    bytes.insert(bytes.end(), more.begin(), more.end());
    AppendAlignedString(bytes, "Other");

    ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectByClassID(CLASS_ScriptMapper));
    ASSERT_FALSE(ReadObjectBytes(*mapper, bytes).outOfBounds);
    EXPECT_EQ(mapper->FindShader("First"), shader);
    // The second name for an already-mapped shader is dropped, which leaves two names.
    EXPECT_EQ(mapper->FindShader("Second"), nullptr);
    EXPECT_EQ(mapper->FindShader("Other"), other);
    EXPECT_EQ(mapper->GetShaders().m_NameToObject.size(), 2u);

    // Through the manager table, with the shader's ID.
    SetManagerInTable(kScriptMapper, mapper);
    // Set to -1 beforehand, so the check below shows the lookup actually wrote the shader's ID.
    InstanceID found = -1;
    // With the shader system linked the answer is the shader's runtime form, else the object.
    void* first = FindShader("First", &found);
    EXPECT_TRUE(first == shader || (first != nullptr && HasPrepareFoundShaderFunction()));
    EXPECT_EQ(found, id);
    EXPECT_EQ(FindShader("Nothing", &found), nullptr);
    // On a miss, the found ID is reset to 0.
    EXPECT_EQ(found, 0);
}

TEST_F(AssetTest, DefaultResourceTableNamesEveryBuiltinObject)
{
    size_t count = 0;
    const BuiltinResourceRow* rows = BuiltinResourceManager::GetDefaultRows(&count);
    // The table has 110 rows. Arial.ttf appears under three classes with different path IDs, and
    // those rows are sorted by class name before comparing.
    EXPECT_EQ(count, 110u);
    std::vector<std::pair<std::string, std::string>> arial;
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(rows[i].name, "Arial.ttf") == 0)
            arial.emplace_back(rows[i].className, std::to_string(rows[i].pathID));
    std::sort(arial.begin(), arial.end());
    EXPECT_EQ(arial, (std::vector<std::pair<std::string, std::string>>{
                         {"Font", "10102"}, {"Material", "10100"}, {"Texture2D", "10103"}}));

    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    builtin.InitializeResources();
    EXPECT_EQ(builtin.GetResourcePath(), "library/quarn default resources");
    const std::vector<BuiltinResourceEntry>& entries = builtin.GetEntries();
    ASSERT_EQ(entries.size(), 110u);
    // The entries are sorted by name, and equal names are ordered by non-decreasing class ID.
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const int c = std::strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(c < 0 || (c == 0 && entries[i - 1].classID <= entries[i].classID)) << entries[i].name;
    }
    for (const BuiltinResourceEntry& entry : entries)
    {
        EXPECT_GT(entry.instanceID, 0) << entry.name;
        // Filling the table assigns instance IDs but creates no objects.
        EXPECT_EQ(LookupObjectByInstanceID(entry.instanceID), nullptr) << "filling loads nothing";
    }
}

TEST_F(AssetTest, BuiltinLookupMatchesExactNameAndClassAndReportsUnloadableEntries)
{
    const std::string file = "library/quarn default resources";
    Place(CLASS_TextAsset, 1, file)->SetName("Notes");
    // Objects of another class; a plain data class, so loading them has nothing to repair.
    Place(CLASS_PreloadData, 2, file);
    // Path 3 is left absent and path 4 holds a PreloadData, for the "Missing.txt" and "Wrong.txt"
    // rows below.
    Place(CLASS_PreloadData, 4, file);
    WriteFile(file);
    Restart();

    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    // Until the table is filled, every lookup returns null.
    EXPECT_EQ(builtin.GetResource(CLASS_TextAsset, "Notes.txt"), nullptr) << "nothing before the table is filled";

    // Each row gives a path ID, a resource name and a class name.
    const BuiltinResourceRow rows[] = {
        {1, "Notes.txt", "TextAsset"}, {2, "Notes.txt", "PreloadData"}, {3, "Missing.txt", "TextAsset"},
        {4, "Wrong.txt", "TextAsset"}, {5, "Ghost", "NoSuchClass"},
    };
    builtin.InitializeResourcesFromTable(file, rows, sizeof(rows) / sizeof(rows[0]));

    LogCapture log;
    Object* notes = builtin.GetResource(CLASS_TextAsset, "Notes.txt");
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->GetName(), "Notes");
    Object* sameNameOtherClass = builtin.GetResource(CLASS_PreloadData, "Notes.txt");
    ASSERT_NE(sameNameOtherClass, nullptr);
    EXPECT_NE(sameNameOtherClass, notes);
    // The second lookup returns the object already loaded rather than reading it again.
    EXPECT_EQ(builtin.GetResource(CLASS_TextAsset, "Notes.txt"), notes) << "loaded once, then kept";
    // No such row: null and silence.
    EXPECT_EQ(builtin.GetResource(CLASS_TextAsset, "notes.txt"), nullptr);
    EXPECT_EQ(builtin.GetResource(CLASS_NamedObject, "Notes.txt"), nullptr);
    EXPECT_EQ(builtin.GetResource(-1, "Ghost"), nullptr);
    // None of these misses logs anything.
    EXPECT_TRUE(log.Messages().empty()) << log.All();

    // A row whose object is absent or of another class is reported.
    EXPECT_EQ(builtin.GetResource(CLASS_TextAsset, "Missing.txt"), nullptr);
    EXPECT_EQ(builtin.GetResource(CLASS_TextAsset, "Wrong.txt"), nullptr);
    // Each unloadable row is reported once.
    EXPECT_EQ(log.Count("The resource Missing.txt could not be loaded from the resource file!"), 1) << log.All();
    EXPECT_EQ(log.Count("The resource Wrong.txt could not be loaded from the resource file!"), 1) << log.All();
}

TEST_F(AssetTest, ResourceContainerKeepsEqualPathsInStreamOrder)
{
    // The stream holds three entries, two sharing the path "same", with IDs 2 and 6.
    std::vector<UInt8> bytes = LittleEndianWords({3});
    for (auto [path, id] : {std::pair<const char*, SInt32>{"same", 2}, {"a", 4}, {"same", 6}})
    {
        AppendAlignedString(bytes, path);
        std::vector<UInt8> ref = LittleEndianWords({id, 0});
        bytes.insert(bytes.end(), ref.begin(), ref.end());
    }
    ResourceManager* resources = static_cast<ResourceManager*>(CreateObjectByClassID(CLASS_ResourceManager));
    ASSERT_FALSE(ReadObjectBytes(*resources, bytes).outOfBounds);
    std::vector<std::pair<std::string, InstanceID>> read;
    for (const auto& entry : resources->GetContainer())
        read.emplace_back(entry.first, entry.second.GetInstanceID());
    // The container is ordered by path, so "a" comes first, while equal paths keep their stream
    // order: 2 before 6.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, InstanceID>>{{"a", 4}, {"same", 2}, {"same", 6}}));

    std::vector<UInt8> expected = LittleEndianWords({3});
    for (auto [path, id] : {std::pair<const char*, SInt32>{"a", 4}, {"same", 2}, {"same", 6}})
    {
        AppendAlignedString(expected, path);
        std::vector<UInt8> ref = LittleEndianWords({id, 0});
        expected.insert(expected.end(), ref.begin(), ref.end());
    }
    // Writing uses container order, not the original stream order.
    EXPECT_EQ(WriteObjectBytes(*resources), expected);
}

TEST_F(AssetTest, AssetBundleRoundTripsAndRemapsOnlyItsOwnReferences)
{
    AssetBundle* bundle = static_cast<AssetBundle*>(CreateObjectByClassID(CLASS_AssetBundle));
    // A newly made bundle already has hide flags 4.
    EXPECT_EQ(bundle->GetHideFlags(), 4);
    std::vector<UInt8> empty = WriteObjectBytes(*bundle);
    EXPECT_EQ(empty, LittleEndianWords({0, 0, 0, 0, 0, 0, 0, 0})) << "name, preload table, container, main asset (4 words), scripts";

    bundle->SetName("levels");
    bundle->m_PreloadTable = {PPtr<Object>::FromInstanceID(20), PPtr<Object>::FromInstanceID(22)};
    AssetInfo first;
    first.preloadIndex = 0;
    first.preloadSize = 1;
    first.asset = PPtr<Object>::FromInstanceID(20);
    // The copy keeps preloadSize 1 and changes only the index and the asset.
    AssetInfo second = first;
    second.preloadIndex = 1;
    second.asset = PPtr<Object>::FromInstanceID(22);
    bundle->m_Container.emplace("dup", first);
    bundle->m_Container.emplace("dup", second);
    bundle->m_MainAsset = second;
    AssetBundleScriptInfo script;
    script.className = "Mover";
    script.nameSpace = "";
    script.assemblyName = "Assembly-QuarnScript.dll";
    script.hash = 0xDEADBEEF;
    bundle->m_ScriptCompatibility.push_back(script);

    std::vector<UInt8> bytes = WriteObjectBytes(*bundle);
    AssetBundle* read = static_cast<AssetBundle*>(CreateObjectByClassID(CLASS_AssetBundle));
    ASSERT_FALSE(ReadObjectBytes(*read, bytes).outOfBounds);
    EXPECT_STREQ(read->GetName(), "levels");
    ASSERT_EQ(read->m_Container.size(), 2u);
    auto it = read->m_Container.begin();
    EXPECT_EQ(it->second.asset.GetInstanceID(), 20);
    EXPECT_EQ((++it)->second.asset.GetInstanceID(), 22) << "equal names keep their stream order";
    EXPECT_EQ(read->m_MainAsset.preloadIndex, 1);
    ASSERT_EQ(read->m_ScriptCompatibility.size(), 1u);
    EXPECT_EQ(read->m_ScriptCompatibility[0].assemblyName, "Assembly-QuarnScript.dll");
    EXPECT_EQ(read->m_ScriptCompatibility[0].hash, 0xDEADBEEFu);
    // Reading and writing again reproduces the bytes exactly.
    EXPECT_EQ(WriteObjectBytes(*read), bytes);

    ShiftIDs shift;
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&shift);
    // The remap adds 1000 through ShiftIDs.
    read->VirtualRedirectTransfer(remap);
    EXPECT_EQ(read->m_MainAsset.asset.GetInstanceID(), 1022);
    EXPECT_EQ(read->m_PreloadTable[0].GetInstanceID(), 1020);
    // The main asset and preload table references are remapped to 1022 and 1020, but the container
    // entries keep 20.
    EXPECT_EQ(read->m_Container.begin()->second.asset.GetInstanceID(), 20) << "container references are not written back";

    TypeDescription tree;
    GenerateTypeDescription(*read, tree, 0);
    // The type description reports version 2 for the bundle.
    EXPECT_EQ(tree.m_Version, 2);
    EXPECT_EQ(FindChildByPath(tree, "m_Container")->m_Type, "map");
    EXPECT_EQ(FindChildByPath(tree, "m_MainAsset")->m_Type, "AssetInfo");
}
