// The table part and the table builder.
#include "Runtime/BaseClasses/Tags.h"
#include "Tests/Support/GameScriptRuntime.h"

namespace
{
// The fixture has only the built-in tags; the shipped tag manager adds the part and fixed-part tags
// after the ball's and the supports'.
void RunTableTable(const char* className, const char* method)
{
    const char* tags[] = {"Part", "FixedPart"};
    for (int i = 0; i < 2; ++i)
        if (TagManager::TagIndexFromName(tags[i]) == -1)
            TagManager::RegisterTag(kFirstUserTag + 2 + i, tags[i]);
    const std::string rows = TestSupport::GameScriptRuntime::Get().RunTable(className, method);
    EXPECT_TRUE(rows.empty()) << rows;
}
} // namespace

TEST(TablePartTable, Snapping) { RunTableTable("TablePartTable", "Snapping"); }
TEST(TablePartTable, Outline) { RunTableTable("TablePartTable", "Outline"); }
TEST(TablePartTable, Partner) { RunTableTable("TablePartTable", "Partner"); }
TEST(TablePartTable, TrackFields) { RunTableTable("TablePartTable", "TrackFields"); }
TEST(TablePartTable, Variants) { RunTableTable("TablePartTable", "Variants"); }
TEST(TablePartTable, Names) { RunTableTable("TablePartTable", "Names"); }
TEST(TableBuilderTable, Builds) { RunTableTable("TableBuilderTable", "Builds"); }
TEST(TableBuilderTable, MissingModel) { RunTableTable("TableBuilderTable", "MissingModel"); }
TEST(TableBuilderTable, EmptyLayout) { RunTableTable("TableBuilderTable", "EmptyLayout"); }
TEST(TableBuilderTable, SplitsPastTheVertexLimit) { RunTableTable("TableBuilderTable", "SplitsPastTheVertexLimit"); }
TEST(TableBuilderTable, OnlineList) { RunTableTable("TableBuilderTable", "OnlineList"); }
