// The layout editor's controller, its part scripts and its group mover.
#include "Runtime/BaseClasses/Tags.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
// The fixture starts without tags; the shipped tag manager has the built-in ones and lists the
// game's tags in this order (ball, support, part, fixed part).
void RegisterEditorTags()
{
    if (TagManager::TagIndexFromName("MainCamera") == -1)
        TagManager::RegisterTag(kMainCameraTag, "MainCamera");
    const char* tags[] = {"Ball", "Support", "Part", "FixedPart"};
    for (int i = 0; i < 4; i++)
        if (TagManager::TagIndexFromName(tags[i]) == -1)
            TagManager::RegisterTag(kFirstUserTag + i, tags[i]);
}

void RunEditorTable(const char* method)
{
    TestSupport::GameScriptRuntime& runtime = TestSupport::GameScriptRuntime::Get();
    RegisterEditorTags();
    const std::string rows = runtime.RunTable("EditorTable", method);
    EXPECT_TRUE(rows.empty()) << rows;
}
} // namespace

TEST(EditorTable, Arithmetic) { RunEditorTable("Arithmetic"); }
TEST(EditorTable, StartAndPalette) { RunEditorTable("StartAndPalette"); }
TEST(EditorTable, DeleteAndTestPlay) { RunEditorTable("DeleteAndTestPlay"); }
TEST(EditorTable, SaveAndLoad) { RunEditorTable("SaveAndLoad"); }
TEST(EditorTable, EntriesAndSaveFailure) { RunEditorTable("EntriesAndSaveFailure"); }
TEST(EditorTable, PartsAndGroups) { RunEditorTable("PartsAndGroups"); }
TEST(EditorTable, TexturesAndLists) { RunEditorTable("TexturesAndLists"); }
TEST(EditorTable, TurnsAndPicks) { RunEditorTable("TurnsAndPicks"); }
