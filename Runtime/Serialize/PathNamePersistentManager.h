#pragma once
// The persistent manager the player uses: files are known by their path names, numbered in the order
// they are first seen. Names are matched exactly: file names are case-sensitive here, so two names
// that differ in case are two files.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlockCount = 2);
    ~PathNamePersistentManager() override;

    int FileIndexForReference(const ExternalReference& reference, bool create) override;
    int FileIndexForPath(const std::string& path, bool create) override;
    // "" for an index never given out.
    std::string PathForFileIndex(int fileIndex) override;
    // Only the path name is filled; the type is 0, the asset path and GUID empty.
    ExternalReference ReferenceForFileIndex(int fileIndex) override;

private:
    std::map<std::string, int> m_IndexOfPath;
    std::vector<std::string> m_Paths;
};
