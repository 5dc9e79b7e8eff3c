#pragma once
// Native plug-in functions that scripts call by name: a file's backup-exclusion mark.
// Exported from the executable with C linkage so the script runtime finds them.

extern "C" {
// Marks the file; 0 on success, -1 on failure (missing file, no extended attributes).
__attribute__((visibility("default"))) int AddAppleAttribute(const char* path);
// 1 (the stored byte) when the file carries the mark, -1 when it does not or on failure.
__attribute__((visibility("default"))) int HasModifiedAttribute(const char* path);
}
