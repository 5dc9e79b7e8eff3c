/*
 * Numbers files by path name: the first lookup with create set appends the path and opens a new
 * stream slot in the base manager. Indices therefore run densely from 0 in first-seen order, and
 * PathForFileIndex maps them back.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

PathNamePersistentManager::PathNamePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

PathNamePersistentManager::~PathNamePersistentManager() {}

int PathNamePersistentManager::FileIndexForReference(const ExternalReference& reference, bool create)
{
    return FileIndexForPath(reference.pathName, create);
}

int PathNamePersistentManager::FileIndexForPath(const std::string& path, bool create)
{
    std::map<std::string, int>::const_iterator found = m_IndexOfPath.find(path);
    if (found != m_IndexOfPath.end())
        return found->second;
    // A lookup without create leaves both tables untouched.
    if (!create)
        return -1;
    // The new index equals the count before the push, so m_Paths[index] and the stream slot added
    // next both line up with it.
    const int index = int(m_Paths.size());
    m_IndexOfPath.emplace(path, index);
    m_Paths.push_back(path);
    AddStreamSlot();
    return index;
}

std::string PathNamePersistentManager::PathForFileIndex(int fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Paths.size())
        return std::string();
    return m_Paths[size_t(fileIndex)];
}

ExternalReference PathNamePersistentManager::ReferenceForFileIndex(int fileIndex)
{
    ExternalReference reference;
    reference.pathName = PathForFileIndex(fileIndex);
    return reference;
}
