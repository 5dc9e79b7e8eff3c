#pragma once
// What tests and benchmarks of the game server share: a test CA and a server certificate for
// 127.0.0.1 made with openssl, and a small seed folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ContentNames.h"
#include "Tools/LayoutFile/LayoutFile.h"

namespace TestSupport
{
struct TestCertificates
{
    std::string caFile;           // the CA the client trusts
    std::string certificateFile;  // the server's, signed by the CA, for IP 127.0.0.1
    std::string keyFile;
};

// Makes a CA and a server certificate under `folder`; false when openssl fails.
inline bool MakeTestCertificates(const std::string& folder, TestCertificates& out)
{
    out = {folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    std::ofstream(folder + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::string quiet = " >/dev/null 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands[] = {
        "openssl req -x509" + ec + " -days 2 -subj /CN=GameServerTestCA -keyout " + folder + "/ca.key -out " + out.caFile,
        "openssl req" + ec + " -subj /CN=127.0.0.1 -keyout " + out.keyFile + " -out " + folder + "/server.csr",
        "openssl x509 -req -days 2 -in " + folder + "/server.csr -CA " + out.caFile + " -CAkey " + folder +
            "/ca.key -CAcreateserial -extfile " + folder + "/san.ext -out " + out.certificateFile,
    };
    for (const std::string& command : commands)
        if (std::system((command + quiet).c_str()) != 0)
            return false;
    return true;
}

// A layout the check accepts, named `name`, with `parts` bumpers.
inline LayoutFile::Layout SeedLayout(const std::string& name, const std::string& info, int parts = 2)
{
    LayoutFile::Layout layout;
    layout.layoutName = name;
    layout.infoText = info;
    layout.textureNumber = 1;
    for (int i = 0; i < parts; ++i)
    {
        LayoutFile::LayoutEntry entry;
        entry.objectName = "Bumper" + std::string(ContentNames::PartFieldSeparator) + "1" +
                           std::string(ContentNames::PartFieldSeparator) + std::to_string(i);
        entry.position[0] = (float)(i % 10) - 5;
        layout.entries.push_back(entry);
    }
    layout.points.assign(30, 0.0f);
    layout.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    return layout;
}

inline std::string SeedLayoutBytes(const std::string& name, const std::string& info, int parts = 2)
{
    const std::vector<uint8_t> bytes = LayoutFile::WriteLayout(SeedLayout(name, info, parts));
    return std::string(bytes.begin(), bytes.end());
}

// Two images, built-in "Classic", shared "Alpha" and "Beta", a music list of one track.
inline void MakeSeedFolder(const std::string& seed)
{
    namespace fs = std::filesystem;
    for (const char* folder : {"builtin", "shared", "images", "music"})
        fs::create_directories(seed + "/" + folder);
    const std::string ext(ContentNames::LayoutExtension);
    std::ofstream(seed + "/limits") << "models 8\nskins 4\n";
    std::ofstream(seed + "/highest") << "2\n";
    std::ofstream(seed + "/builtin/Classic" + ext, std::ios::binary) << SeedLayoutBytes("Classic", "built in");
    std::ofstream(seed + "/shared/Alpha" + ext, std::ios::binary) << SeedLayoutBytes("Alpha", "the first");
    std::ofstream(seed + "/shared/Beta" + ext, std::ios::binary) << SeedLayoutBytes("Beta", "the second");
    for (int n = 1; n <= 2; ++n)
        for (std::string_view prefix : {ContentNames::ServerImagePreviewPrefix, ContentNames::ServerImageTexturePrefix})
            std::ofstream(seed + "/images/" + std::string(prefix) + "00" + std::to_string(n) +
                              std::string(ContentNames::ServerImageExtension),
                          std::ios::binary)
                << "\xFF\xD8\xFF" << prefix << n;
    std::ofstream(seed + "/music/list") << "Tune" << ContentNames::ServerMusicFieldSeparator << "A tune"
                                        << ContentNames::ServerMusicFieldSeparator << "60";
    std::ofstream(seed + "/music/Tune" + std::string(ContentNames::ServerMusicTrackExtension), std::ios::binary)
        << "M.K. module bytes";
}
}
