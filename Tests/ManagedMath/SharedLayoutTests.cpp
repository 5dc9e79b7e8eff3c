/*
 * Checks the table of structs shared between managed and native code. It verifies that the engine
 * image agrees with the table, that the table lists every instance field of the math records, and
 * that a wrong layout is reported field by field with both offsets, or else by total size. Each
 * check runs CheckSharedStructLayouts against a MonoImage, which is found through a class known to
 * live in it.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoStructLayout.h"
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

namespace
{
// This is a linear search by managed class name. It returns null when the name is absent, and the
// tests turn that into an assertion failure.
const SharedStructLayout* FindLayout(const std::string& name)
{
    for (const SharedStructLayout& layout : GetSharedStructLayouts())
        if (name == layout.managedClass)
            return &layout;
    return nullptr;
}

MonoImage* ImageOf(const char* ns, const char* name)
{
    // The image is found through one class it contains, and the result is null if that class is
    // not found.
    MonoClass* klass = gMathManager->FindClassInImages(name, ns);
    return klass ? mono_class_get_image(klass) : nullptr;
}
} // namespace

// Every instance field of the math records is in the table: a field added on one side only
// would otherwise go unchecked.
TEST(MathSharedLayouts, EveryFieldOfTheMathRecordsIsChecked)
{
    // Vector3 only serves to locate the engine image.
    MonoImage* engine = ImageOf("QuarnEngine", "Vector3");
    ASSERT_NE(engine, nullptr);
    std::vector<std::string> errors;
    // The whole table is checked first. errors collects one message per mismatch and stays empty
    // when everything matches.
    EXPECT_TRUE(CheckSharedStructLayouts(engine, GetSharedStructLayouts(), errors));
    EXPECT_EQ(errors, std::vector<std::string>{});

    const char* types[] = {"Vector2", "Vector3", "Vector4", "Quaternion", "Matrix4x4", "Color", "Color32",
                           "Rect", "Bounds", "Ray", "RaycastHit", "Touch", "Keyframe", "LayerMask"};
    for (const char* type : types)
    {
        const SharedStructLayout* layout = FindLayout(type);
        ASSERT_NE(layout, nullptr) << type << " is not in the shared-layout table";
        std::set<std::string> listed;
        for (const SharedStructField& field : layout->fields)
            listed.insert(field.managedName);
        MonoClass* klass = mono_class_from_name(engine, "QuarnEngine", type);
        void* iter = nullptr;
        // mono_class_get_fields walks every field, using iter as a cursor that starts at null.
        while (MonoClassField* field = mono_class_get_fields(klass, &iter))
        {
            // Static fields are not part of the instance layout, so they need no table entry.
            if (mono_field_get_flags(field) & 0x10)   // static
                continue;
            EXPECT_TRUE(listed.count(mono_field_get_name(field))) << type << "." << mono_field_get_name(field);
        }
    }
}

TEST(MathSharedLayouts, AWronglyLaidOutRecordIsNamedByField)
{
    MonoImage* probes = ImageOf("QuarnEngine", "SwappedBarycentricHitProbe");
    ASSERT_NE(probes, nullptr);
    const SharedStructLayout* hit = FindLayout("RaycastHit");
    ASSERT_NE(hit, nullptr);

    // These are copies of the RaycastHit entry, renamed to two probe classes, so that one native
    // description is checked against two differently laid out managed records.
    SharedStructLayout swapped = *hit;
    swapped.managedClass = "SwappedBarycentricHitProbe";
    SharedStructLayout narrow = *hit;
    narrow.managedClass = "NarrowColliderHitProbe";

    std::vector<std::string> errors;
    // Both records are checked, so the check goes on after the first failing struct and reports
    // both.
    EXPECT_FALSE(CheckSharedStructLayouts(probes, {swapped, narrow}, errors));
    // Offset mismatches are reported per field with both offsets, while a size mismatch is
    // reported once for the whole struct.
    const std::vector<std::string> expected = {
        "Shared struct QuarnEngine.SwappedBarycentricHitProbe field m_U is at offset 36 in managed code but 32 in native code",
        "Shared struct QuarnEngine.SwappedBarycentricHitProbe field m_V is at offset 32 in managed code but 36 in native code",
        "Shared struct QuarnEngine.NarrowColliderHitProbe is 44 bytes in managed code but 48 bytes in native code",
    };
    EXPECT_EQ(errors, expected);
}
