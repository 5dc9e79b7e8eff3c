#pragma once
// The list of a bundle's managed files (assemblies and their symbol files) with each one's size
// and SHA-256. The builder writes it into the Managed folder; the player checks every file against
// it before the script runtime opens any, because the runtime's metadata reader trusts what it
// reads and a damaged assembly can crash it.
#include <cstdint>
#include <string>
#include <vector>

extern const char kAssemblyDigestListName[];

struct AssemblyDigest
{
    std::string fileName;  // a plain file name inside the Managed folder
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// True for a name that stays inside its folder (no separator, not "." or "..").
bool IsPlainFileName(const std::string& name);
// True for the files the list covers: ".dll" and ".mdb".
bool IsManagedFileName(const std::string& fileName);
// Hashes every managed file of the folder, sorted by name.
std::vector<AssemblyDigest> ComputeAssemblyDigests(const std::string& managedFolder, std::string* error);
// Writes the folder's list (atomically); false with *error set when a file cannot be read or written.
bool WriteAssemblyDigestList(const std::string& managedFolder, std::string* error);
// Empty when every listed file is present and whole and no unlisted managed file is in the folder;
// otherwise a message naming the first file that fails.
std::string VerifyAssemblyDigestList(const std::string& managedFolder);

// Where files already hashed are remembered between launches: a file whose device, inode, size,
// modification and status-change times are those it had when it last matched the same listed
// digest is not read again. Only files whose status last changed at least settleSeconds before
// they were hashed are remembered, so a later write can never leave all of those times as they were
// (the clocks that stamp them tick coarsely). An empty path remembers nothing.
struct VerifiedAssemblyCache
{
    std::string path;
    double settleSeconds = 3.0;
};
std::string VerifyAssemblyDigestList(const std::string& managedFolder, const VerifiedAssemblyCache& cache);
