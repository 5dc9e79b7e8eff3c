// Script fields as part of a script component's stored form: type tree, bytes, and reading back.
#include <cstring>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/GenerateIDFunctor.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Tests/Scripts/ScriptTestSupport.h"
#include "Tests/Support/ObjectBytes.h"

using TestSupport::ReadObjectBytes;
using TestSupport::ReadResult;
using TestSupport::WriteObjectBytes;

namespace
{
// Builds expected serialized bytes by hand so they can be compared with the end of a written
// object.
struct Bytes
{
    std::vector<UInt8> data;
    template<class T>
    Bytes& Add(T v)
    {
        // Copies the sizeof(T) bytes of v as they sit in memory, so Add<SInt32>(5) adds four bytes
        // and Add<double> eight.
        const UInt8* p = reinterpret_cast<const UInt8*>(&v);
        data.insert(data.end(), p, p + sizeof(T));
        return *this;
    }
    // A 32-bit length, the characters with no terminator, then zeros until the buffer size is a
    // multiple of 4: after aligned data, Text("hello") adds 4 + 5 + 3 = 12 bytes and Text("") only
    // 4.
    Bytes& Text(const char* s)
    {
        Add<SInt32>((SInt32)std::strlen(s));
        data.insert(data.end(), s, s + std::strlen(s));
        while (data.size() % 4)
            data.push_back(0);
        return *this;
    }
    // One byte padded to four, the layout the golden data uses for bool and byte fields.
    Bytes& Byte(UInt8 b) { return Add(b).Add<UInt8>(0).Add<UInt8>(0).Add<UInt8>(0); }
};

// The probe's fields as written from its field initialisers, in walk order.
std::vector<UInt8> DefaultRowBytes(SInt32 targetID, SInt32 cameraID)
{
    // Offsets from the start: the two base ints take 0 to 7, flag 8, count 12, the enums 16 and
    // 20, single 24, precise 28 to 35, so the text length sits at 36 and its first character at
    // 40.
    Bytes b;
    b.Add<SInt32>(1).Add<SInt32>(3);            // base fields first; the private one without the attribute is absent
    b.Byte(1).Add<SInt32>(42);                  // bool padded to 4, then the int
    b.Byte(7).Add<SInt32>(300);                 // byte and int enums; the short enum is absent
    b.Add<float>(1.5f).Add<double>(2.25);
    b.Text("hello").Text("");                   // a null string is written empty
    b.Add<float>(1).Add<float>(2).Add<float>(3);
    b.Add<UInt8>(1).Add<UInt8>(2).Add<UInt8>(3).Add<UInt8>(4);
    b.Add<SInt32>(5);                           // the nested object, filled on write; its self field skipped
    // Each reference is the given instance ID followed by a zero word; an ID of 0 writes a null
    // reference.
    b.Add<SInt32>(targetID).Add<SInt32>(0);
    b.Add<SInt32>(cameraID).Add<SInt32>(0);
    b.Add<SInt32>(77);
    return b.data;
}

// Looks the field up by name on the object's own runtime class; a name the class lacks gives null.
MonoClassField* Field(MonoObject* o, const char* name)
{
    return mono_class_get_field_from_name(mono_object_get_class(o), name);
}
} // namespace

class ScriptFields : public ScriptTest
{
};

TEST_F(ScriptFields, TypeTreeListsSerializedFieldsInWalkOrder)
{
    MonoBehaviour* behaviour = MakeBehaviour("FieldRowsProbe", false);
    // The capture must exist before the tree is generated, so the unsupported enum warning below
    // is caught.
    LogCapture log;
    TypeDescription tree;
    GenerateTypeDescription(*behaviour, tree, 0);
    std::vector<std::pair<std::string, std::string>> fields;
    // Engine fields come first in the tree; afterName turns true on m_Name, so only the children
    // after it, the script's own fields, are collected.
    bool afterName = false;
    for (const TypeDescription& child : tree.m_Children)
    {
        if (afterName)
            fields.emplace_back(child.m_Name, child.m_Type);
        afterName = afterName || child.m_Name == "m_Name";
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"baseValue", "int"}, {"keptBase", "int"}, {"flag", "UInt8"}, {"count", "int"},
        {"byteKind", "UInt8"}, {"intKind", "int"}, {"single", "float"}, {"precise", "double"},
        {"text", "string"}, {"missing", "string"}, {"position", "Vector3f"}, {"tint", "ColorRGBA"},
        {"leaf", "FieldLeaf"}, {"target", "PPtr<$Transform>"}, {"camera", "PPtr<$Camera>"}, {"last", "int"},
    };
    EXPECT_EQ(expected, fields);
    EXPECT_TRUE(log.Contains("Unsupported enum type: shortKind"));
    const TypeDescription* flag = FindChildByPath(tree, "flag");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(0x900u, flag->m_MetaFlag & 0x900u);
    // Besides the meta bits checked above, the bool carries the align flag, which is why its
    // golden bytes pad to four.
    EXPECT_NE(0u, flag->m_MetaFlag & kAlignBytesFlag);
    const TypeDescription* leaf = FindChildByPath(tree, "leaf");
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(1u, leaf->m_Children.size());  // the self-typed field is skipped
    EXPECT_EQ("leafValue", leaf->m_Children.front().m_Name);
}

TEST_F(ScriptFields, WritesGoldenBytesAndReadsThemIntoAFreshInstance)
{
    MonoBehaviour* source = MakeBehaviour("FieldRowsProbe", false);
    MonoObject* instance = source->GetInstance();
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    const std::vector<UInt8> golden = DefaultRowBytes(0, 0);
    ASSERT_GE(bytes.size(), golden.size());
    // Only the end of the output is compared, because the engine fields are written first and
    // their length is not worked out here.
    EXPECT_EQ(golden, std::vector<UInt8>(bytes.end() - (long)golden.size(), bytes.end()));
    // Writing filled the null nested object.
    MonoObject* leaf = nullptr;
    mono_field_get_value(instance, Field(instance, "leaf"), &leaf);
    EXPECT_NE(leaf, nullptr);

    // Changed values travel; a null string comes back empty, never null.
    int count = 9;
    // count changes on the instance after the first write, so the second write must carry 9 rather
    // than the initialiser's 42.
    mono_field_set_value(instance, Field(instance, "count"), &count);
    bytes = WriteObjectBytes(*source);
    MonoBehaviour* copy = MakeBehaviour("FieldRowsProbe", false);
    ReadObjectBytes(*copy, bytes);
    MonoObject* read = copy->GetInstance();
    int readCount = 0;
    mono_field_get_value(read, Field(read, "count"), &readCount);
    EXPECT_EQ(9, readCount);
    MonoString* missing = nullptr;
    mono_field_get_value(read, Field(read, "missing"), &missing);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ("", MonoStringToStd(missing));
    // Rewriting the copy gives the same bytes, so the read restored every field, the empty string
    // included.
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
}

TEST_F(ScriptFields, ReadMendsBadStringsAndWrongClassReferences)
{
    GameObject& other = TestSupport::NewGameObjectWithTransform("Other");
    m_Objects.push_back(&other);
    const SInt32 transformID = other.QueryComponent<Transform>()->GetInstanceID();
    MonoBehaviour* source = MakeBehaviour("FieldRowsProbe", false);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    // Both reference fields point at the Transform: right for "target", wrong for "camera".
    const std::vector<UInt8> golden = DefaultRowBytes(transformID, transformID);
    // Overwrites the script part of the written bytes with golden data pointing both references at
    // the transform; the engine fields before it are kept.
    std::copy(golden.begin(), golden.end(), bytes.end() - (long)golden.size());
    // "hello" becomes bytes that are not UTF-8.
    const size_t textAt = bytes.size() - golden.size() + 36 + 4;
    ASSERT_EQ('h', bytes[textAt]);
    bytes[textAt] = 0xFF;
    bytes[textAt + 1] = 0xFE;

    MonoBehaviour* copy = MakeBehaviour("FieldRowsProbe", false);
    ReadResult result = ReadObjectBytes(*copy, bytes);
    // A bad string and a wrong-class reference are not corruption: the reader stays in bounds.
    EXPECT_FALSE(result.outOfBounds);
    MonoObject* read = copy->GetInstance();
    MonoString* text = nullptr;
    mono_field_get_value(read, Field(read, "text"), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ("", MonoStringToStd(text));
    MonoObject* target = nullptr;
    // Seeded with a non-null value so that null afterwards proves the read stored null in camera.
    MonoObject* camera = reinterpret_cast<MonoObject*>(1);
    mono_field_get_value(read, Field(read, "target"), &target);
    mono_field_get_value(read, Field(read, "camera"), &camera);
    EXPECT_EQ(transformID, GetWrapperInstanceID(target));
    EXPECT_EQ(camera, nullptr);
}

// Loading reads string fields from engine code, outside any script call: the strings it makes
// must let the collections they start run (one sized string call did not switch the thread's
// state, and the runtime aborted the first collection it started). Enough long texts are read
// here for several collections.
TEST_F(ScriptFields, StringFieldsReadFromEngineCodeLetCollectionsRun)
{
    MonoBehaviour* source = MakeBehaviour("FieldRowsProbe", false);
    MonoObject* instance = source->GetInstance();
    // The long text is set on the source before writing, so every read below has to build a
    // 4000-character string.
    mono_field_set_value(instance, Field(instance, "text"), CreateMonoStringFromStd(std::string(4000, 'q')));
    const std::vector<UInt8> bytes = WriteObjectBytes(*source);
    MonoBehaviour* copy = MakeBehaviour("FieldRowsProbe", false);
    MonoObject* read = copy->GetInstance();
    MonoString* initial = CreateMonoString("hello");
    // 40000 reads of a 4000-character string allocate at least 40000 × 8000 = 320,000,000 bytes of
    // UTF-16 text, enough to start several collections from inside reads.
    for (int i = 0; i < 40000; ++i)
    {
        // Resetting the field before each read makes every read replace a different string with
        // the long one.
        mono_field_set_value(read, Field(read, "text"), initial);
        ReadObjectBytes(*copy, bytes);
    }
    MonoString* text = nullptr;
    mono_field_get_value(read, Field(read, "text"), &text);
    // The field holds the long text after the last read, so that read completed.
    EXPECT_EQ(std::string(4000, 'q'), MonoStringToStd(text));
}

TEST_F(ScriptFields, NumberArraysTravelAndHostileCountsReadAsEmpty)
{
    MonoBehaviour* source = MakeBehaviour("FieldArrayProbe", false);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    // bool[5] takes 4 + 5 + 3 bytes; a null array is written with count 0.
    Bytes tail;
    // The flags array: count 5, five bools and three pad bytes, then the null numbers array as
    // count 0, then a final int 8.
    tail.Add<SInt32>(5).Add<UInt8>(1).Add<UInt8>(0).Add<UInt8>(1).Add<UInt8>(0).Add<UInt8>(1);
    tail.Add<UInt8>(0).Add<UInt8>(0).Add<UInt8>(0).Add<SInt32>(0).Add<SInt32>(8);
    ASSERT_GE(bytes.size(), tail.data.size());
    EXPECT_EQ(tail.data, std::vector<UInt8>(bytes.end() - (long)tail.data.size(), bytes.end()));

    MonoBehaviour* copy = MakeBehaviour("FieldArrayProbe", false);
    ReadObjectBytes(*copy, bytes);
    MonoObject* read = copy->GetInstance();
    MonoArray* numbers = nullptr;
    mono_field_get_value(read, Field(read, "numbers"), &numbers);
    ASSERT_NE(numbers, nullptr);  // null comes back as an empty array
    EXPECT_EQ(0u, mono_array_length(numbers));
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));

    // A count of two billion elements is corruption, not an allocation.
    const size_t countAt = bytes.size() - tail.data.size();
    // 0x7FFFFFFF is far more than the remaining bytes hold and -1 is negative; both must mark the
    // reader out of bounds.
    for (SInt32 hostile : {0x7FFFFFFF, -1})
    {
        std::vector<UInt8> patched = bytes;
        std::memcpy(&patched[countAt], &hostile, sizeof(hostile));
        MonoBehaviour* victim = MakeBehaviour("FieldArrayProbe", false);
        LogCapture log;
        ReadResult result = ReadObjectBytes(*victim, patched);
        EXPECT_TRUE(result.outOfBounds) << hostile;
        MonoObject* instance = victim->GetInstance();
        MonoArray* flags = nullptr;
        mono_field_get_value(instance, Field(instance, "flags"), &flags);
        ASSERT_NE(flags, nullptr);
        // After the failed read, flags is an empty array, not null.
        EXPECT_EQ(0u, mono_array_length(flags)) << hostile;
    }
}

namespace
{
// The list's tail as written from the probe's initialisers: the list writes its count, not its capacity.
std::vector<UInt8> ListProbeTail()
{
    Bytes b;
    // The values list: count 3, then its items 4, 5 and 6.
    b.Add<SInt32>(3).Add<SInt32>(4).Add<SInt32>(5).Add<SInt32>(6);
    b.Add<SInt32>(2).Text("a").Text("");                       // a null string element is written empty
    b.Add<SInt32>(1).Add<float>(1).Add<float>(2).Add<float>(3);
    b.Add<SInt32>(0);                                          // a null reference array
    b.Add<SInt32>(9);                                          // user-struct list, jagged array and map absent
    return b.data;
}

// Reads a private int slot of the list object by name, such as _size or _version.
SInt32 ListSlot(MonoObject* list, const char* slot)
{
    SInt32 value = 0;
    mono_field_get_value(list, mono_class_get_field_from_name(mono_object_get_class(list), slot), &value);
    return value;
}

// Returns every instance ID unchanged, so a remap using it alters no reference and the test sees
// only what the remap does to null containers.
struct KeepIDs : GenerateIDFunctor
{
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override { return id; }
};
} // namespace

TEST_F(ScriptFields, ListsWriteTheirCountAndReadBackExactly)
{
    MonoBehaviour* source = MakeBehaviour("FieldListProbe", false);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    const std::vector<UInt8> tail = ListProbeTail();
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(tail, std::vector<UInt8>(bytes.end() - (long)tail.size(), bytes.end()));

    TypeDescription tree;
    GenerateTypeDescription(*source, tree, 0);
    struct Node
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"values", "vector"},        {"values.Array.size", "SInt32"},  {"values.Array.data", "int"},
        {"names.Array.data", "string"}, {"points.Array.data", "Vector3f"}, {"targets", "vector"},
        {"targets.Array.data", "PPtr<$Transform>"},
    };
    // Each node is found by dotted path; lists and arrays alike appear as a vector with Array.size
    // and Array.data children.
    for (const Node& n : nodes)
    {
        const TypeDescription* node = FindChildByPath(tree, n.path);
        ASSERT_NE(node, nullptr) << n.path;
        EXPECT_EQ(n.type, node->m_Type) << n.path;
    }
    // These fields are of kinds the serializer leaves out, so the tree has no node for them and
    // ListProbeTail no bytes.
    for (const char* absent : {"structs", "jagged", "map"})
        EXPECT_EQ(nullptr, FindChildByPath(tree, absent)) << absent;

    MonoBehaviour* copy = MakeBehaviour("FieldListProbe", false);
    MonoObject* read = copy->GetInstance();
    MonoObject* list = nullptr;
    mono_field_get_value(read, Field(read, "values"), &list);
    ASSERT_NE(list, nullptr);
    // The version is taken before reading so the test can show that reading changed it.
    const SInt32 versionBefore = ListSlot(list, "_version");
    ReadObjectBytes(*copy, bytes);
    mono_field_get_value(read, Field(read, "values"), &list);
    // The read sets the count to 3 and, below, a backing array of exactly 3 slots, so no capacity
    // beyond the count is kept.
    EXPECT_EQ(3, ListSlot(list, "_size"));
    EXPECT_NE(versionBefore, ListSlot(list, "_version"));  // live enumerators see the change
    MonoArray* items = nullptr;
    mono_field_get_value(list, mono_class_get_field_from_name(mono_object_get_class(list), "_items"), &items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(3u, mono_array_length(items));
    EXPECT_EQ(6, mono_array_get(items, SInt32, 2));
    MonoArray* names = nullptr;
    mono_field_get_value(read, Field(read, "names"), &names);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(2u, mono_array_length(names));
    // The null second name was written empty and comes back as an empty string.
    EXPECT_EQ("", MonoStringToStd(mono_array_get(names, MonoString*, 1)));
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));

    // A hostile list count reads as an empty list, the reader out of bounds.
    for (SInt32 hostile : {0x7FFFFFFF, -5})
    {
        std::vector<UInt8> patched = bytes;
        // The patch lands on the first word of the tail, the values list's count.
        std::memcpy(&patched[bytes.size() - tail.size()], &hostile, sizeof(hostile));
        MonoBehaviour* victim = MakeBehaviour("FieldListProbe", false);
        LogCapture log;
        ReadResult result = ReadObjectBytes(*victim, patched);
        EXPECT_TRUE(result.outOfBounds) << hostile;
        MonoObject* instance = victim->GetInstance();
        MonoObject* hostileList = nullptr;
        mono_field_get_value(instance, Field(instance, "values"), &hostileList);
        ASSERT_NE(hostileList, nullptr);
        EXPECT_EQ(0, ListSlot(hostileList, "_size")) << hostile;
    }
}

TEST_F(ScriptFields, ReferenceArraysTravelAndRemapWritesBackOnlyWhenAsked)
{
    GameObject& other = TestSupport::NewGameObjectWithTransform("Other");
    m_Objects.push_back(&other);
    Transform* transform = other.QueryComponent<Transform>();
    MonoBehaviour* source = MakeBehaviour("FieldListProbe", false);
    MonoObject* instance = source->GetInstance();
    KeepIDs keep;
    // The same remap object is run once without and once with write-back; only the second pass may
    // create missing containers.
    for (bool writeBack : {false, true})
    {
        ReferenceRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&keep);
        source->VirtualRedirectTransfer(remap);
        MonoArray* targets = nullptr;
        mono_field_get_value(instance, Field(instance, "targets"), &targets);
        // targets starts null in the probe; with write-back it becomes an empty array, without it
        // the field stays null.
        if (writeBack)
        {
            ASSERT_NE(targets, nullptr);  // a null reference array becomes empty
            EXPECT_EQ(0u, mono_array_length(targets));
        }
        else
            EXPECT_EQ(targets, nullptr);
        // A null list too: made only by a remap that writes back.
        MonoBehaviour* lists = MakeBehaviour("FieldFuzzProbe", false);
        lists->VirtualRedirectTransfer(remap);
        MonoObject* values = nullptr;
        mono_field_get_value(lists->GetInstance(), Field(lists->GetInstance(), "values"), &values);
        EXPECT_EQ(writeBack, values != nullptr);
    }

    MonoObject* wrapper = InstanceIDToManagedWrapper(transform->GetInstanceID(), false);
    ASSERT_NE(wrapper, nullptr);
    // An array of the wrapper's class with two slots: slot 0 holds the transform, slot 1 stays
    // null, and both must survive the round trip.
    MonoArray* targets = mono_array_new(mono_domain_get(), mono_object_get_class(wrapper), 2);
    mono_array_setref(targets, 0, wrapper);
    mono_field_set_value(instance, Field(instance, "targets"), targets);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    MonoBehaviour* copy = MakeBehaviour("FieldListProbe", false);
    ReadObjectBytes(*copy, bytes);
    MonoObject* read = copy->GetInstance();
    MonoArray* readTargets = nullptr;
    mono_field_get_value(read, Field(read, "targets"), &readTargets);
    ASSERT_NE(readTargets, nullptr);
    ASSERT_EQ(2u, mono_array_length(readTargets));
    EXPECT_EQ(transform->GetInstanceID(), GetWrapperInstanceID(mono_array_get(readTargets, MonoObject*, 0)));
    EXPECT_EQ(nullptr, mono_array_get(readTargets, MonoObject*, 1));
}

namespace
{
// Returns null both for a null array and for an index past its end.
MonoObject* ArrayElement(MonoObject* owner, const char* field, size_t index)
{
    MonoArray* array = nullptr;
    mono_field_get_value(owner, Field(owner, field), &array);
    return array && index < mono_array_length(array) ? mono_array_get(array, MonoObject*, index) : nullptr;
}

// A null array gives (size_t)-1, so a length check tells a null array from an empty one.
size_t ArrayLength(MonoObject* owner, const char* field)
{
    MonoArray* array = nullptr;
    mono_field_get_value(owner, Field(owner, field), &array);
    return array ? mono_array_length(array) : (size_t)-1;
}

// One FieldItem as written from its initialisers (a null reference).
Bytes& AddItem(Bytes& b, SInt32 weight) { return b.Add<SInt32>(weight).Text("t").Add<SInt32>(0).Add<SInt32>(0); }
} // namespace

TEST_F(ScriptFields, ClassArraysAndListsWriteEachElementAndReadIntoNewElements)
{
    MonoBehaviour* source = MakeBehaviour("FieldClassArrayProbe", false);
    MonoObject* instance = source->GetInstance();
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    Bytes tail;
    tail.Add<SInt32>(2);
    // The items array: count 2, then two elements of weight 2; the second starts null and the
    // writer fills it, which the check below sees on the instance.
    AddItem(AddItem(tail, 2), 2);  // the null second element is filled on write
    // Then the queue list with one item and the final int 6; each item is 20 bytes: weight 4, tag
    // "t" as 4 + 1 + 3, and an 8-byte reference.
    tail.Add<SInt32>(1);
    AddItem(tail, 2).Add<SInt32>(6);
    ASSERT_GE(bytes.size(), tail.data.size());
    EXPECT_EQ(tail.data, std::vector<UInt8>(bytes.end() - (long)tail.data.size(), bytes.end()));
    EXPECT_NE(nullptr, ArrayElement(instance, "items", 1));

    TypeDescription tree;
    GenerateTypeDescription(*source, tree, 0);
    const TypeDescription* items = FindChildByPath(tree, "items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ("FieldItem", items->m_Type);
    const TypeDescription* element = FindChildByPath(tree, "items.Array.data");
    ASSERT_NE(element, nullptr);
    // The array node takes the element class as its type, while each element node is "Generic
    // Mono" with FieldItem's three fields as children.
    EXPECT_EQ("Generic Mono", element->m_Type);
    std::vector<std::string> names;
    for (const TypeDescription& child : element->m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ((std::vector<std::string>{"weight:int", "tag:string", "target:PPtr<$Transform>"}), names);

    // Changed elements travel into a component whose arrays had other lengths.
    int weight = 9;
    mono_field_set_value(ArrayElement(instance, "items", 0), Field(ArrayElement(instance, "items", 0), "weight"), &weight);
    bytes = WriteObjectBytes(*source);
    MonoBehaviour* copy = MakeBehaviour("FieldClassArrayProbe", false);
    MonoObject* read = copy->GetInstance();
    // An empty array of the element class is put in place first, so the read must allocate a new
    // two-element array instead of filling the old one.
    MonoArray* shorter = mono_array_new(mono_domain_get(), mono_object_get_class(ArrayElement(read, "items", 0)), 0);
    mono_field_set_value(read, Field(read, "items"), shorter);
    EXPECT_FALSE(ReadObjectBytes(*copy, bytes).outOfBounds);
    ASSERT_EQ(2u, ArrayLength(read, "items"));
    int readWeight = 0;
    mono_field_get_value(ArrayElement(read, "items", 0), Field(ArrayElement(read, "items", 0), "weight"), &readWeight);
    EXPECT_EQ(9, readWeight);
    MonoObject* queue = nullptr;
    mono_field_get_value(read, Field(read, "queue"), &queue);
    EXPECT_EQ(1, ListSlot(queue, "_size"));
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));

    // A count the remaining bytes cannot hold is corruption: nothing is allocated, the array is empty.
    const size_t countAt = bytes.size() - tail.data.size();
    // After the count, the tail holds 68 more bytes (two 20-byte items, the queue's count and
    // item, and the final int), so 1000 elements cannot fit, while 0x7FFFFFFF and -3 are out of
    // range outright.
    for (SInt32 hostile : {0x7FFFFFFF, -3, 1000})
    {
        std::vector<UInt8> patched = bytes;
        std::memcpy(&patched[countAt], &hostile, sizeof(hostile));
        MonoBehaviour* victim = MakeBehaviour("FieldClassArrayProbe", false);
        LogCapture log;
        EXPECT_TRUE(ReadObjectBytes(*victim, patched).outOfBounds) << hostile;
        EXPECT_EQ(0u, ArrayLength(victim->GetInstance(), "items")) << hostile;
    }
}

TEST_F(ScriptFields, AClassArrayPastTheDeepestLevelIsLeftOutAndLaterFieldsKept)
{
    MonoBehaviour* source = MakeBehaviour("FieldTreeProbe", false);
    TypeDescription tree;
    GenerateTypeDescription(*source, tree, 0);
    // root is level 1; each "children" element one level deeper.
    std::string path = "root";
    int levels = 1;
    // Each pass descends into the element node of "children"; the loop stops at the first level
    // without one.
    while (FindChildByPath(tree, (path + ".children.Array.data").c_str()) != nullptr)
    {
        path += ".children.Array.data";
        levels++;
    }
    EXPECT_EQ(8, levels);
    // At the eighth level the children array itself is dropped, while its sibling "tail" and the
    // top-level "after" stay in the tree.
    EXPECT_EQ(nullptr, FindChildByPath(tree, (path + ".children").c_str()));
    EXPECT_NE(nullptr, FindChildByPath(tree, (path + ".tail").c_str()));
    EXPECT_NE(nullptr, FindChildByPath(tree, "after"));

    // Empty arrays write their count only.
    Bytes tail;
    tail.Add<SInt32>(1).Add<SInt32>(0).Add<SInt32>(2).Add<SInt32>(3);
    const std::vector<UInt8> bytes = WriteObjectBytes(*source);
    EXPECT_EQ(tail.data, std::vector<UInt8>(bytes.end() - (long)tail.data.size(), bytes.end()));
}

TEST_F(ScriptFields, NestingStopsAtTheEighthLevelInEveryKind)
{
    MonoBehaviour* source = MakeBehaviour("FieldDepthProbe", false);
    TypeDescription tree;
    GenerateTypeDescription(*source, tree, 0);
    std::string path = "next";
    int levels = 0;
    // levels counts the chained "next" nodes; the loop exits with path one ".next" past the
    // deepest.
    while (FindChildByPath(tree, path.c_str()) != nullptr)
    {
        levels++;
        path += ".next";
    }
    EXPECT_EQ(8, levels);
    // The walk of the eighth level stops at its too-deep field: what follows it there is not
    // written either; the levels above keep theirs.
    const std::string deepest = path.substr(0, path.size() - 5);
    EXPECT_NE(nullptr, FindChildByPath(tree, (deepest + ".level").c_str()));
    EXPECT_EQ(nullptr, FindChildByPath(tree, (deepest + ".after").c_str()));
    EXPECT_NE(nullptr, FindChildByPath(tree, "next.after"));
    EXPECT_NE(nullptr, FindChildByPath(tree, "last"));

    // The bytes follow the tree: levels 1 to 8, the "after" fields of levels 7 to 1, then "last".
    Bytes tail;
    for (int level = 1; level <= 8; level++)
        tail.Add<SInt32>(level);
    for (int level = 7; level >= 1; level--)
        tail.Add<SInt32>(level);
    tail.Add<SInt32>(10);
    const std::vector<UInt8> bytes = WriteObjectBytes(*source);
    ASSERT_GE(bytes.size(), tail.data.size());
    EXPECT_EQ(tail.data, std::vector<UInt8>(bytes.end() - (long)tail.data.size(), bytes.end()));
    MonoBehaviour* copy = MakeBehaviour("FieldDepthProbe", false);
    // The read must consume exactly what was written and give the same bytes back, the cut-off
    // levels included.
    EXPECT_FALSE(ReadObjectBytes(*copy, bytes).outOfBounds);
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
}

TEST_F(ScriptFields, ReferencesReadBackTheLiveObjectOnEitherThreadAndNullOnceDestroyed)
{
    // Unlike the other tests, this object is not pushed to m_Objects; the test destroys it itself
    // further down.
    GameObject* other = &TestSupport::NewGameObjectWithTransform("Other");
    const SInt32 transformID = other->QueryComponent<Transform>()->GetInstanceID();
    MonoBehaviour* source = MakeBehaviour("FieldRowsProbe", false);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    // Only target points at the transform; camera stays null.
    const std::vector<UInt8> golden = DefaultRowBytes(transformID, 0);
    std::copy(golden.begin(), golden.end(), bytes.end() - (long)golden.size());

    // The same bytes are read with no options and with kThreadedSerialization; both must resolve
    // target to the transform's wrapper.
    for (UInt32 options : {0u, (UInt32)kThreadedSerialization})
    {
        MonoBehaviour* copy = MakeBehaviour("FieldRowsProbe", false);
        ReadObjectBytes(*copy, bytes, options);
        MonoObject* target = nullptr;
        mono_field_get_value(copy->GetInstance(), Field(copy->GetInstance(), "target"), &target);
        EXPECT_EQ(transformID, GetWrapperInstanceID(target)) << options;
    }

    Destroy(other);
    MonoBehaviour* late = MakeBehaviour("FieldRowsProbe", false);
    ReadObjectBytes(*late, bytes);
    // Seeded with a non-null value so that null afterwards proves the read stored null once the
    // transform is destroyed.
    MonoObject* target = reinterpret_cast<MonoObject*>(1);
    mono_field_get_value(late->GetInstance(), Field(late->GetInstance(), "target"), &target);
    EXPECT_EQ(nullptr, target);
    // Written again, the dead reference is instance ID 0.
    const std::vector<UInt8> rewritten = WriteObjectBytes(*late);
    // DefaultRowBytes has the same length for any IDs, so golden.size() still cuts off the script
    // part; the 0 in target's slot shows the dead reference was written as null.
    EXPECT_EQ(DefaultRowBytes(0, 0), std::vector<UInt8>(rewritten.end() - (long)golden.size(), rewritten.end()));
}
