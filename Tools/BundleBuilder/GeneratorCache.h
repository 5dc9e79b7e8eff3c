#pragma once
// What a generator may read and how its output is kept between builds.
//
// A build runs its generators inside a GeneratorScope: files a source names resolve under that
// build's content folder (never the checkout's own, so content kept elsewhere builds the same), and a
// generator's fields are cached in "<Data folder>/.bundlebuilder-cache" under the hash of its name,
// its parameters and the bytes of every content file it read. A rebuild after one changed source
// then runs only the generators whose inputs changed.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
class GeneratorScope
{
public:
    // cacheFolder empty: nothing is cached. readCache false: every generator runs, the cache is
    // still written (a full build leaves a warm cache behind).
    GeneratorScope(const std::string& contentFolder, const std::string& cacheFolder, bool readCache);
    ~GeneratorScope();
    GeneratorScope(const GeneratorScope&) = delete;
    GeneratorScope& operator=(const GeneratorScope&) = delete;

    // Runs the generator, or takes its fields from the cache when its inputs are unchanged.
    bool Run(const std::string& name, const ContentGenerator& generator, const Json& params, Json& fields,
             std::string* error);
    // Removes cache entries no generator of this build used (call after a successful build).
    void PruneUnused();

    // What this scope did: for tests and the tool's summary.
    size_t Ran() const { return m_Ran; }
    size_t Reused() const { return m_Reused; }

private:
    friend std::string GeneratorContentFolder();
    friend void RecordContentFile(const std::string&, const std::vector<uint8_t>&);
    std::string m_ContentFolder;
    std::string m_CacheFolder;
    bool m_ReadCache;
    GeneratorScope* m_Outer;
    // The content files the running generator read, with their bytes' hashes.
    std::map<std::string, std::string>* m_Recording = nullptr;
    std::set<std::string> m_Used;
    size_t m_Ran = 0, m_Reused = 0;
};

// The content folder of the running build (the checkout's Content/ outside one).
std::string GeneratorContentFolder();

// Reads a file a source names: a relative path that stays below the content folder. The file is an
// input of the running generator's cache entry. False with *error naming the path.
bool ReadContentFile(const std::string& relative, std::vector<uint8_t>& bytes, std::string* error);
// The same check for code that opens the file itself; the file's bytes are still recorded.
bool ResolveContentFile(const std::string& relative, std::string& path, std::string* error);

// For readers that take their own folder (tests give theirs): records a file they read from the
// running build's content folder as an input of the running generator.
void RecordContentFile(const std::string& relative, const std::vector<uint8_t>& bytes);

// Generators whose every file goes through the two functions above can be cached; the others
// (fonts from system folders, OBJ files with their material libraries, shaders with includes)
// always run.
bool IsCachedGenerator(const std::string& name);
void MarkGeneratorCached(const std::string& name);

// The whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// FNV-1a 64: the hash of build inputs. Text is hashed with a terminating zero so that joined texts
// cannot collide with their concatenation.
const uint64_t kFnvStart = 0xcbf29ce484222325ull;
uint64_t Fnv1a(uint64_t hash, const void* data, size_t size);
uint64_t Fnv1a(uint64_t hash, const std::string& text);
// The hash as 16 hexadecimal digits.
std::string HashText(uint64_t hash);
// The hash of the bytes as 16 hexadecimal digits.
std::string ContentHash(const void* data, size_t size);
}
