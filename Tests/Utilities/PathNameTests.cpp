/*
 * Tests the string-only path helpers: joining two paths with one slash at the seam, splitting off
 * the last component and the extension, resolving relative paths against a current directory that
 * can be set and restored, and turning backslashes into slashes.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/PathNameUtility.h"

TEST(PathName, AppendPathNameKeepsOneSlashAtTheSeam)
{
    struct Case { const char* a; const char* b; const char* expected; };
    // Only the slashes at the seam are merged, so a// with b keeps its inner pair, and an empty
    // side returns the other side unchanged.
    const Case cases[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"},
        {"", "b", "b"}, {"a", "", "a"}, {"", "", ""}, {"/", "/x", "/x"}, {"a//", "b", "a//b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(PathName, SplittingComponentsAndExtensions)
{
    struct Case { const char* path; const char* last; const char* parent; const char* ext; const char* noExt; };
    // Edge cases: a trailing dot is no extension yet DeletePathNameExtension removes it, a leading
    // dot starts an extension so .hidden has no name left, a trailing slash leaves an empty last
    // component, and /root has an empty parent rather than a slash.
    const Case cases[] = {
        {"dir/file.txt", "file.txt", "dir", "txt", "dir/file"},
        {"dir.d/file", "file", "dir.d", "", "dir.d/file"}, // a dot in a folder name is no extension
        {"a/b.tar.gz", "b.tar.gz", "a", "gz", "a/b.tar"},
        {"file", "file", "", "", "file"},
        {"file.", "file.", "", "", "file"},
        {"/root", "root", "", "", "/root"},
        {"dir/", "", "dir", "", "dir/"},
        {".hidden", ".hidden", "", "hidden", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.last) << c.path;
        EXPECT_EQ(DeleteLastPathNameComponent(c.path), c.parent) << c.path;
        EXPECT_EQ(GetPathNameExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(DeletePathNameExtension(c.path), c.noExt) << c.path;
    }
    EXPECT_EQ(AppendPathNameExtension("a/b", "png"), "a/b.png");
    // An empty extension adds no dot.
    EXPECT_EQ(AppendPathNameExtension("a/b", ""), "a/b");
}

TEST(PathName, RelativePathsResolveAgainstTheCurrentDirectory)
{
    // The current directory is saved and restored so later tests see it unchanged.
    std::string saved = GetCurrentDirectory();
    SetCurrentDirectory("/data/app");
    EXPECT_EQ(MakeAbsolutePath("Data/mainData"), "/data/app/Data/mainData");
    EXPECT_EQ(MakeAbsolutePath("/etc/x"), "/etc/x");
    SetCurrentDirectory("");
    // With an empty current directory, a relative path is returned as it is.
    EXPECT_EQ(MakeAbsolutePath("rel"), "rel");
    SetCurrentDirectory(saved);
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_TRUE(IsAbsolutePath("/"));

    std::string windows = "a\\b\\c.txt";
    ReplaceBackslashes(windows);
    EXPECT_EQ(windows, "a/b/c.txt");
}
