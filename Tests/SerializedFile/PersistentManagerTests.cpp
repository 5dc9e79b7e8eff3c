// Files by path name, instance IDs of file objects, and writing files that read back in a new manager.
#include "SerializedFileTestClasses.h"

#include <filesystem>
#include <iterator>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Adds nothing to PersistenceTest; the tests use its m_Manager and RestartManager.
class PersistentManagerTest : public PersistenceTest
{
};

// Body of a test link object: its reference as a file ID followed by a path ID, written by
// LittleEndianWords. In the tests below, file ID 0 means the file itself, higher IDs name the
// file's external references in order, and path ID 0 means no object.
std::vector<UInt8> LinkBytes(SInt32 fileID, SInt32 pathID)
{
    return LittleEndianWords({fileID, pathID});
}

SerializedFileTestLink* ReadLink(PersistentManager& manager, const std::string& path, SInt32 pathID)
{
    // Maps the pair to an instance ID, which assigns one if the pair is new, then reads the object
    // and casts it without checking its class, so callers must name a link object; an object that
    // cannot be read gives null.
    return static_cast<SerializedFileTestLink*>(manager.ReadObject(manager.InstanceIDFromPathAndPathID(path, pathID)));
}
} // namespace

TEST_F(PersistentManagerTest, PathNamesAreNumberedInOrderAndMatchedExactly)
{
    PathNamePersistentManager& m = *m_Manager;
    // With create false the call only looks up; with create true it appends the path under the
    // next free index.
    EXPECT_EQ(m.FileIndexForPath("level0", false), -1);
    EXPECT_EQ(m.FileIndexForPath("level0", true), 0);
    EXPECT_EQ(m.FileIndexForPath("sharedassets0.assets", true), 1);
    // A known path returns its first index instead of being appended again.
    EXPECT_EQ(m.FileIndexForPath("level0", true), 0);
    // File names are case-sensitive here: another spelling is another file.
    EXPECT_EQ(m.FileIndexForPath("Level0", false), -1);
    EXPECT_EQ(m.FileIndexForPath("Level0", true), 2);
    EXPECT_EQ(m.PathForFileIndex(0), "level0");
    EXPECT_EQ(m.PathForFileIndex(2), "Level0");
    // An index that was never assigned yields the empty path.
    EXPECT_EQ(m.PathForFileIndex(3), "");
    ExternalReference reference = m.ReferenceForFileIndex(1);
    EXPECT_EQ(reference.pathName, "sharedassets0.assets");
    EXPECT_EQ(reference.type, 0);
    EXPECT_EQ(reference.assetPath, "");
    // The earlier failed lookup reserved no slot, so unknown takes the next index, 3.
    EXPECT_EQ(m.FileIndexForPath("unknown", false), -1);
    EXPECT_EQ(m.FileIndexForPath("unknown", true), 3);
}

TEST_F(PersistentManagerTest, FileObjectsGetEvenIDsAndSkipTheReservedRange)
{
    PathNamePersistentManager& m = *m_Manager;
    // IDs for file objects come from one counter in steps of two, shared across files and assigned
    // in request order: (a,1) gets 2, (a,7) gets 4 and (b,1) gets 6.
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("a.assets", 1), 2);
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("a.assets", 7), 4);
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("b.assets", 1), 6);
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("a.assets", 1), 2);
    // Path ID 0 maps to 0, the null instance ID.
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("a.assets", 0), 0);

    // Moves the counter past the reserved block: the next new pair gets 10002, while pairs already
    // known keep their IDs.
    m.SkipReservedInstanceIDs();
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("a.assets", 2), 10002);
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("b.assets", 1), 6);
    EXPECT_LE(GetInstanceIDCounter(), -10000); // run-time objects now start below -10000

    std::string path;
    SInt32 pathID = 0;
    // The reverse lookup recovers the path and path ID that ID 4 was made from.
    ASSERT_TRUE(m.InstanceIDToPathAndPathID(4, &path, &pathID));
    EXPECT_EQ(path, "a.assets");
    EXPECT_EQ(pathID, 7);
    // ID 8 was never handed out, so no path is known for it.
    EXPECT_EQ(m.GetPathNameOfInstanceID(8), "");
}

TEST_F(PersistentManagerTest, PreallocatedRangeMapsArithmeticallyUntilReset)
{
    PathNamePersistentManager& m = *m_Manager;
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("other.assets", 1), 2);
    // Reserves 10 IDs for level0 after the 2 already used; IDs inside the block follow from the
    // path ID by arithmetic rather than by lookup.
    const InstanceID first = m.PreallocateInstanceIDs("level0", 10);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(m.GetRemapper().GetHighestInstanceID(), first + 20);
    // first + 2 × path ID: path ID 5 gives 4 + 10 = 14, and path ID 10, the block's last, gives 4
    // + 20 = 24, the highest checked above.
    EXPECT_EQ(m.InstanceIDFromPathAndPathID("level0", 5), first + 10);
    SInt32 pathID = 0;
    // The reverse lookup also covers the block; passing null for the path skips that output.
    ASSERT_TRUE(m.InstanceIDToPathAndPathID(first + 10, nullptr, &pathID));
    EXPECT_EQ(pathID, 5);
    // A path ID beyond the range gets an ordinary ID, not one that a later object would get too.
    const InstanceID beyond = m.InstanceIDFromPathAndPathID("level0", 11);
    // Assigned after the block's highest ID of 24: 4 + 22 = 26.
    EXPECT_EQ(beyond, first + 22);

    // Dropping the block forgets its arithmetic IDs, while the ID assigned the ordinary way stays
    // mapped.
    m.ResetPreallocatedInstanceIDs();
    EXPECT_EQ(m.GetPathNameOfInstanceID(first + 10), "");
    EXPECT_EQ(m.GetPathNameOfInstanceID(beyond), "level0");
}

TEST_F(PersistentManagerTest, FileLocalReferencesResolveAgainstTheFileBeingRead)
{
    // level0 refers to itself (file ID 0), to its one external file (1), to a file ID it does not
    // have (2) and to nothing (path ID 0).
    WriteBytes(Scratch("level0"), BuildFile({{1, kTestLinkClassID, LinkBytes(0, 7)},
                                             {2, kTestLinkClassID, LinkBytes(1, 3)},
                                             {3, kTestLinkClassID, LinkBytes(2, 3)},
                                             {4, kTestLinkClassID, LinkBytes(1, 0)},
                                             {7, kTestLinkClassID, LinkBytes(0, 1)}},
                                            {Scratch("shared.assets")}));
    PathNamePersistentManager& m = *m_Manager;
    const std::string level = Scratch("level0");

    // File ID 0 resolves inside level0, so the target is whatever ID (level0, 7) has or gets.
    EXPECT_EQ(ReadLink(m, level, 1)->m_Target.GetInstanceID(), m.InstanceIDFromPathAndPathID(level, 7));
    // File ID 1 is the first external reference, shared.assets.
    EXPECT_EQ(ReadLink(m, level, 2)->m_Target.GetInstanceID(), m.InstanceIDFromPathAndPathID(Scratch("shared.assets"), 3));
    // File ID 2 names no external reference: the reference reads as null and the object still
    // loads.
    EXPECT_EQ(ReadLink(m, level, 3)->m_Target.GetInstanceID(), 0);
    // Path ID 0 gives null whatever the file ID.
    EXPECT_EQ(ReadLink(m, level, 4)->m_Target.GetInstanceID(), 0);
    // Path ID 7 was referenced before it was read: reading it keeps that ID.
    SerializedFileTestLink* seven = ReadLink(m, level, 7);
    EXPECT_EQ(seven->GetInstanceID(), m.InstanceIDFromPathAndPathID(level, 7));
    EXPECT_EQ(seven->m_Target.GetInstanceID(), m.InstanceIDFromPathAndPathID(level, 1));
    // Path ID 5 is not in the file, so there is no object and the class ID is -1.
    EXPECT_EQ(m.ReadObject(m.InstanceIDFromPathAndPathID(level, 5)), nullptr);
    EXPECT_EQ(m.ClassIDFromPathAndPathID(level, 2), kTestLinkClassID);
    EXPECT_EQ(m.ClassIDFromPathAndPathID(level, 5), -1);
}

TEST_F(PersistentManagerTest, ExternalReferencesOutsideTheDataFolderAreRefused)
{
    std::filesystem::create_directories(Scratch("data"));
    const std::string level = Scratch("data/level0");
    // The case list expects this name to be allowed even though its remap target lies outside the
    // data folder.
    m_Manager->SetPathRemap("library/quarn default resources", Scratch("elsewhere/builtin"));

    struct Case
    {
        std::string reference;
        bool allowed;
    };
    const Case cases[] = {
        {Scratch("data/shared.assets"), true},        // beside the file
        {Scratch("data/sub/deeper.assets"), true},    // below it
        {"sharedassets0.assets", true},               // in the data folder (the working folder)
        {"library/quarn default resources", true},    // mapped by the program itself
        {Scratch("outside.assets"), false},           // absolute, elsewhere
        {Scratch("data/../outside.assets"), false},   // climbs out
        {"/etc/passwd", false},
        {"../../../../../../../../etc/passwd", false}, // climbs out of the data folder
    };
    std::vector<HandBuiltObject> links;
    std::vector<std::string> externals;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Link i + 1 refers to file ID i + 1, which is external reference i, at path ID 5, so each
        // case has one link that probes it.
        links.push_back({SInt32(i + 1), kTestLinkClassID, LinkBytes(SInt32(i + 1), 5)});
        externals.push_back(cases[i].reference);
    }
    WriteBytes(level, BuildFile(links, externals));

    LogCapture log;
    // Opening succeeds despite the refused names; refusal happens reference by reference.
    ASSERT_NE(m_Manager->GetSerializedFile(level), nullptr);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.reference);
        SerializedFileTestLink* link = ReadLink(*m_Manager, level, SInt32(i + 1));
        ASSERT_NE(link, nullptr);
        // An allowed reference resolves to a nonzero instance ID; a refused one reads as null.
        EXPECT_EQ(link->m_Target.GetInstanceID() != 0, c.allowed);
        // A refused name never becomes a file the manager could open.
        EXPECT_EQ(m_Manager->FileIndexForPath(c.reference, false) != -1, c.allowed);
        // Exactly one refusal message per refused name and none for allowed names.
        EXPECT_EQ(log.Count("refers to \"" + c.reference + "\", which lies outside the data folder"), c.allowed ? 0 : 1) << log.All();
    }
}

TEST_F(PersistentManagerTest, MissingAndRefusedFilesLeaveNoStream)
{
    // Ten zero bytes: a file that exists but is too short for the header.
    WriteBytes(Scratch("broken.assets"), std::vector<UInt8>(10, 0));
    LogCapture log;
    EXPECT_EQ(m_Manager->GetSerializedFile(Scratch("missing.assets")), nullptr);
    // A missing file logs nothing; only the short file logs.
    EXPECT_TRUE(log.Messages().empty()) << log.All();
    EXPECT_EQ(m_Manager->GetSerializedFile(Scratch("broken.assets")), nullptr);
    EXPECT_EQ(log.Count("shorter than the 20-byte header"), 1);
    EXPECT_FALSE(m_Manager->IsStreamLoaded(Scratch("broken.assets")));
    // An object of a file that cannot open counts as unavailable, even though asking for its ID
    // assigns one.
    EXPECT_FALSE(m_Manager->IsObjectAvailable(m_Manager->InstanceIDFromPathAndPathID(Scratch("missing.assets"), 1)));
}

TEST_F(PersistentManagerTest, BuiltinResourcesOpenThroughTheirRemappedPath)
{
    // One object with a null reference, written with version text 9.9.9; the metadata tests refuse
    // a plain file with objects on such a mismatch, so this open relies on the built-in option.
    WriteBytes(Scratch("builtin"), BuildFile({{1, kTestLinkClassID, LinkBytes(0, 0)}}, {}, SerializedFileEncoding(), "9.9.9"));
    // The name is recognised in any letter case (each spelling is a file index of its own).
    for (const char* name : {"library/quarn default resources", "Library/Quarn Default Resources"})
    {
        SCOPED_TRACE(name);
        // Remapped per spelling, since each spelling is a separate file index with its own path.
        m_Manager->SetPathRemap(name, Scratch("builtin"));
        SerializedFile* file = m_Manager->GetSerializedFile(name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetOptions() & kSerializedFileBuiltinResourcesOption, UInt32(kSerializedFileBuiltinResourcesOption));
        SerializedFileTestLink* link = ReadLink(*m_Manager, name, 1);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetHideFlags(), 0xF);
    }
}

TEST_F(PersistentManagerTest, CompanionImagesAreFoundByExtension)
{
    WriteBytes(Scratch("withimage.assets"), BuildFile({}, {}));
    // Companion image at the file's name plus .resourceImage, five bytes long.
    WriteBytes(Scratch("withimage.assets.resourceImage"), {1, 2, 3, 4, 5});
    WriteBytes(Scratch("plain.assets"), BuildFile({}, {}));

    SerializedFile* withImage = m_Manager->GetSerializedFile(Scratch("withimage.assets"));
    ASSERT_NE(withImage, nullptr);
    EXPECT_EQ(withImage->GetResourceImage(0), nullptr);
    ASSERT_NE(withImage->GetResourceImage(1), nullptr);
    EXPECT_EQ(withImage->GetResourceImage(1)->GetSize(), 5u);
    EXPECT_EQ(withImage->GetResourceImage(2), nullptr);
    SerializedFile* plain = m_Manager->GetSerializedFile(Scratch("plain.assets"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetResourceImage(1), nullptr);
}

TEST_F(PersistentManagerTest, UnloadingUnusedStreamsKeepsMemoryFiles)
{
    WriteBytes(Scratch("one.assets"), BuildFile({}, {}));
    WriteBytes(Scratch("two.assets"), BuildFile({}, {}));
    std::vector<UInt8> memory = BuildFile({}, {});
    // The block is larger than the size passed below, which is the size of an empty file.
    memory.resize(102400, 0);
    UInt8* block = memory.data();

    PathNamePersistentManager& m = *m_Manager;
    ASSERT_NE(m.GetSerializedFile(Scratch("one.assets")), nullptr);
    ASSERT_NE(m.GetSerializedFile(Scratch("two.assets")), nullptr);
    ASSERT_TRUE(m.LoadFileFromMemory("streamed", &block, UInt32(BuildFile({}, {}).size()), 0));
    EXPECT_TRUE(m.HasMemoryFile("streamed"));

    // Switches console output on so that the unload report reaches stdout, then restores whatever
    // setting was there before.
    const bool console = IsConsoleOutputAvailable();
    SetConsoleOutputAvailable(true);
    testing::internal::CaptureStdout();
    m.UnloadUnusedStreams();
    const std::string printed = testing::internal::GetCapturedStdout();
    SetConsoleOutputAvailable(console);
    // The 2 unloaded are the disk files; the 1 still loaded is the memory file.
    EXPECT_NE(printed.find("Unloading 2 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n"),
              std::string::npos)
        << printed;
    EXPECT_FALSE(m.IsStreamLoaded(Scratch("one.assets")));
    EXPECT_TRUE(m.IsStreamLoaded("streamed"));

    // An explicit unload removes the memory file and its memory record, both of which
    // UnloadUnusedStreams left in place.
    m.UnloadStream("streamed");
    EXPECT_FALSE(m.IsStreamLoaded("streamed"));
    EXPECT_FALSE(m.HasMemoryFile("streamed"));
}

TEST_F(PersistentManagerTest, DeletingAFileObjectMarksItDestroyedWhileTheFileStaysOpen)
{
    WriteBytes(Scratch("level0"), BuildFile({{1, kTestLinkClassID, LinkBytes(0, 0)}}, {}));
    PathNamePersistentManager& m = *m_Manager;
    SerializedFileTestLink* link = ReadLink(m, Scratch("level0"), 1);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->IsPersistent());
    const InstanceID oldID = link->GetInstanceID();

    // Deleting drops the object's ID mapping; the pair then gets a fresh ID that resolves to
    // nothing, because the object counts as destroyed while its file stays open.
    DeleteObject(link);
    EXPECT_EQ(m.GetPathNameOfInstanceID(oldID), "");
    const InstanceID newID = m.InstanceIDFromPathAndPathID(Scratch("level0"), 1);
    EXPECT_NE(newID, oldID);
    EXPECT_FALSE(m.IsObjectAvailable(newID));
    EXPECT_EQ(m.ReadObject(newID), nullptr);
}

TEST_F(PersistentManagerTest, WrittenFilesReadBackObjectForObjectInANewManager)
{
    const std::string level = Scratch("level0");
    const std::string shared = Scratch("sharedassets0.assets");
    {
        PathNamePersistentManager& m = *m_Manager;
        SerializedFileTestNode* root = Create<SerializedFileTestNode>();
        SerializedFileTestNode* child = Create<SerializedFileTestNode>();
        SerializedFileTestNode* asset = Create<SerializedFileTestNode>();
        SerializedFileTestLink* link = Create<SerializedFileTestLink>();
        SerializedFileTestNode* unsaved = Create<SerializedFileTestNode>();

        root->m_Value = 1;
        root->m_Label = "root";
        root->m_Samples = {0.5f, -2.0f, 1e30f};
        root->m_Enabled = true;
        root->m_Friend = PPtr<Object>(asset);
        root->m_Links = {PPtr<Object>(child), PPtr<Object>(link), PPtr<Object>(unsaved), PPtr<Object>()};
        child->m_Value = -7;
        child->m_Label = std::string(3000, 'x'); // crosses the writer's and reader's block ends
        child->m_Friend = PPtr<Object>(root);
        asset->m_Value = 99;
        asset->m_Label = "asset";
        asset->m_Friend = PPtr<Object>(child); // back into the level: the shared file refers to it too
        link->m_Target = PPtr<Object>(asset);

        // Path IDs are handed out per file from 1, in call order.
        EXPECT_EQ(m.MakeObjectPersistent(root->GetInstanceID(), level), 1);
        EXPECT_EQ(m.MakeObjectPersistent(child->GetInstanceID(), level), 2);
        // Pins link at path ID 10, so the next attempt at 10 fails.
        EXPECT_TRUE(m.MakeObjectPersistentAtPathID(link->GetInstanceID(), level, 10));
        EXPECT_FALSE(m.MakeObjectPersistentAtPathID(unsaved->GetInstanceID(), level, 10)); // place taken
        // Numbering is per file, so the first object of shared gets 1 again.
        EXPECT_EQ(m.MakeObjectPersistent(asset->GetInstanceID(), shared), 1);
        EXPECT_TRUE(root->IsPersistent());

        LogCapture log;
        ASSERT_TRUE(m.WriteFile(level));
        ASSERT_TRUE(m.WriteFile(shared));
        EXPECT_TRUE(log.Messages().empty()) << log.All();
    }

    // Starts a fresh manager, so everything below comes from disk.
    RestartManager();
    PathNamePersistentManager& m = *m_Manager;
    SerializedFile* file = m.GetSerializedFile(level);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetExternalRefs().size(), 1u);
    EXPECT_EQ(file->GetExternalRefs()[0].pathName, shared);
    // The writer stamps target platform 9 and version 3.4.2f2; no object supplies them.
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    EXPECT_EQ(file->GetEngineVersion(), "3.4.2f2");
    std::vector<SInt32> pathIDs;
    file->CollectPathIDs(pathIDs);
    // unsaved never got a path ID, so only the three persistent level objects are stored, listed
    // in ascending order.
    EXPECT_EQ(pathIDs, (std::vector<SInt32>{1, 2, 10}));

    LogCapture log;
    const InstanceID rootID = m.InstanceIDFromPathAndPathID(level, 1);
    SerializedFileTestNode* root = PPtr<SerializedFileTestNode>::FromInstanceID(rootID).Dereference();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_Value, 1);
    EXPECT_EQ(root->m_Label, "root");
    EXPECT_EQ(root->m_Samples, (std::vector<float>{0.5f, -2.0f, 1e30f}));
    EXPECT_TRUE(root->m_Enabled);
    // Dereferencing loads the root and awakes it exactly once.
    EXPECT_EQ(root->m_AwakeCount, 1);
    EXPECT_EQ(root->m_LastAwakeMode, 1);
    ASSERT_EQ(root->m_Links.size(), 4u);
    EXPECT_EQ(root->m_Links[2].GetInstanceID(), 0); // an object of no file is stored as no object
    EXPECT_EQ(root->m_Links[3].GetInstanceID(), 0);

    SerializedFileTestNode* asset = dynamic_cast<SerializedFileTestNode*>(root->m_Friend.Dereference());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(m.GetPathNameOfInstanceID(asset->GetInstanceID()), shared);
    EXPECT_EQ(asset->m_Value, 99);
    EXPECT_EQ(asset->m_Label, "asset");

    SerializedFileTestNode* child = dynamic_cast<SerializedFileTestNode*>(root->m_Links[0].Dereference());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_Value, -7);
    EXPECT_EQ(child->m_Label, std::string(3000, 'x'));
    EXPECT_EQ(child->m_Friend.GetInstanceID(), rootID);
    // The shared file's reference back into level0 resolves to the same child object that the root
    // reaches.
    EXPECT_EQ(asset->m_Friend.GetInstanceID(), child->GetInstanceID());

    SerializedFileTestLink* link = dynamic_cast<SerializedFileTestLink*>(root->m_Links[1].Dereference());
    ASSERT_NE(link, nullptr);
    SInt32 pathID = 0;
    ASSERT_TRUE(m.InstanceIDToPathAndPathID(link->GetInstanceID(), nullptr, &pathID));
    EXPECT_EQ(pathID, 10);
    EXPECT_EQ(link->m_Target.GetInstanceID(), asset->GetInstanceID());
    EXPECT_TRUE(log.Messages().empty()) << log.All();
}

TEST_F(PersistentManagerTest, RewritingAFileKeepsObjectsThatWereNotLoaded)
{
    const std::string level = Scratch("level0");
    // Two link objects that point at each other by path ID.
    WriteBytes(level, BuildFile({{1, kTestLinkClassID, LinkBytes(0, 2)}, {2, kTestLinkClassID, LinkBytes(0, 1)}}, {}));
    PathNamePersistentManager& m = *m_Manager;
    // Two known objects of the file, neither loaded; one new object placed next to them.
    m.InstanceIDFromPathAndPathID(level, 1);
    m.InstanceIDFromPathAndPathID(level, 2);
    SerializedFileTestLink* added = Create<SerializedFileTestLink>();
    EXPECT_EQ(m.MakeObjectPersistent(added->GetInstanceID(), level), 3);
    ASSERT_TRUE(m.WriteFile(level));

    RestartManager();
    // After the restart both still point at each other, so their bytes survived the rewrite.
    EXPECT_EQ(ReadLink(*m_Manager, level, 1)->m_Target.GetInstanceID(), m_Manager->InstanceIDFromPathAndPathID(level, 2));
    EXPECT_EQ(ReadLink(*m_Manager, level, 2)->m_Target.GetInstanceID(), m_Manager->InstanceIDFromPathAndPathID(level, 1));
    EXPECT_NE(ReadLink(*m_Manager, level, 3), nullptr);
}

TEST_F(PersistentManagerTest, NewObjectsGoAfterTheObjectsOfTheFileOnDisk)
{
    const std::string level = Scratch("level0");
    WriteBytes(level, BuildFile({{1, kTestLinkClassID, LinkBytes(0, 2)}, {2, kTestLinkClassID, LinkBytes(0, 1)}}, {}));
    // Nothing of the file is known or open: the new object must still not take a path ID of the
    // file, which references from other files may name.
    SerializedFileTestLink* added = Create<SerializedFileTestLink>();
    // Path IDs 1 and 2 are on disk, so the new object gets 3 even though the manager has opened
    // nothing of this file.
    EXPECT_EQ(m_Manager->MakeObjectPersistent(added->GetInstanceID(), level), 3);
}

TEST_F(PersistentManagerTest, WritingWhereNoFileCanBeMadeFails)
{
    SerializedFileTestLink* link = Create<SerializedFileTestLink>();
    const std::string path = Scratch("no-such-folder/level0");
    // Making the object persistent succeeds without the folder; only the write fails.
    ASSERT_EQ(m_Manager->MakeObjectPersistent(link->GetInstanceID(), path), 1);
    LogCapture log;
    EXPECT_FALSE(m_Manager->WriteFile(path));
    EXPECT_EQ(log.Count("Could not write the serialized file"), 1) << log.All();
}

TEST_F(PersistentManagerTest, GameObjectHierarchyReadsBackWithItsLinks)
{
    const std::string level = Scratch("level1");
    {
        Quarn::GameObject* root = static_cast<Quarn::GameObject*>(CreateObjectByClassID(CLASS_GameObject));
        Quarn::GameObject* child = static_cast<Quarn::GameObject*>(CreateObjectByClassID(CLASS_GameObject));
        Transform* rootTransform = static_cast<Transform*>(CreateObjectByClassID(CLASS_Transform));
        Transform* childTransform = static_cast<Transform*>(CreateObjectByClassID(CLASS_Transform));
        root->SetName("Table");
        child->SetName("Flipper");
        root->AddComponentInternal(rootTransform);
        child->AddComponentInternal(childTransform);
        // The parent link is set on both sides by hand: the child's parent here and the parent's
        // child list next.
        childTransform->SetParentInternal(rootTransform);
        rootTransform->GetChildrenInternal().push_back(CachedRef<Transform>(childTransform));
        childTransform->SetLocalPosition(Vector3f(1.5f, -2.0f, 0.25f));
        // The root is made persistent first, so it gets path ID 1, the ID looked up after the
        // restart.
        for (Object* object : std::initializer_list<Object*>{root, rootTransform, child, childTransform})
            ASSERT_NE(m_Manager->MakeObjectPersistent(object->GetInstanceID(), level), 0);
        ASSERT_TRUE(m_Manager->WriteFile(level));
    }

    RestartManager();
    LogCapture log;
    Quarn::GameObject* root =
        PPtr<Quarn::GameObject>::FromInstanceID(m_Manager->InstanceIDFromPathAndPathID(level, 1)).Dereference();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Table");
    ASSERT_EQ(root->GetComponentCount(), 1);
    EXPECT_EQ(root->GetComponentClassIDAtIndex(0), CLASS_Transform);
    Transform* rootTransform = root->QueryComponent<Transform>();
    ASSERT_NE(rootTransform, nullptr);
    EXPECT_EQ(rootTransform->GetGameObjectPtr(), root);
    ASSERT_EQ(rootTransform->GetChildrenCount(), 1);
    Transform& childTransform = rootTransform->GetChild(0);
    EXPECT_EQ(childTransform.GetParent(), rootTransform);
    EXPECT_EQ(childTransform.GetLocalPosition().x, 1.5f);
    EXPECT_EQ(childTransform.GetLocalPosition().y, -2.0f);
    ASSERT_NE(childTransform.GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(childTransform.GetGameObjectPtr()->GetName(), "Flipper");
    // None of the four objects logs a serialization mismatch while reading back.
    EXPECT_EQ(log.Count("Mismatched serialization"), 0) << log.All();
}
