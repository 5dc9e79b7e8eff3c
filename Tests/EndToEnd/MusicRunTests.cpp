// The music manager of the real player against the real game server on loopback: three tracks made
// by the content builder's module writer, each a steady tone of its own, fetched, cached (scrambled,
// marked as excluded from backup), played in a round without repeats, heard in the recording, and
// played from the cache without a connection.
#include <set>
#include <sys/xattr.h>

#include "Tests/EndToEnd/GameServerRun.h"
#include "Tests/EndToEnd/ServerTones.h"
#include "Tests/EndToEnd/WaveReading.h"

namespace
{
using namespace E2E;

std::string MusicFolder(const std::string& run)
{
    return GameDataFolder(run) + "/" + std::string(ContentNames::MusicFolder);
}

// The tracks the run started playing, in order.
std::vector<std::string> TracksPlayed(const std::string& out)
{
    std::vector<std::string> tracks;
    for (const std::string& line : LinesWith(out, "music playing "))
        tracks.push_back(line.substr(line.find("music playing ") + 14));
    return tracks;
}

PlayerRun PlayMusic(const std::string& run, const std::string& data, const std::string& caFile,
                    std::vector<std::pair<std::string, std::string>> env)
{
    std::filesystem::create_directories(run + "/home");
    // Time enough for eight 12-second waits when nothing ends the run sooner.
    WriteFile(run + "/replay.txt", "100 quit\n");
    if (std::none_of(env.begin(), env.end(), [](const auto& e) { return e.first == "QUARN_SOUND_RECORDING"; }))
        env.push_back({"ALSOFT_DRIVERS", "null"});
    return RunPlayer(run, {"--data", data, "--replay", run + "/replay.txt", "--fixed-clock", "--seed", "3", "--ca-file", caFile},
                     nullptr, env, std::chrono::seconds(300));
}

std::string Unscrambled(const std::string& bytes)
{
    std::string plain = bytes;
    for (char& c : plain)
        c = static_cast<char>(c ^ 0x5A);
    return plain;
}

// Three listed tracks each play once before any repeats; every downloaded track is kept scrambled
// (its bytes unscramble to the server's exactly) and marked as excluded from backup. Without a
// connection the manager plays from that cache; with fewer than three cached tracks, or with the
// music volume at 0, nothing plays.
TEST(MusicRun, ARoundPlaysEachServerTrackOnceAndTheCachePlaysOffline)
{
    const std::string root = Scratch("music-run");
    ServerUnderTest server(root + "/server", AddTracks);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MusicProbe"}});

    const std::string online = root + "/online";
    const PlayerRun played = PlayMusic(online, data, server.certificates.caFile, GameEnvironment(server, online));
    EXPECT_EQ(played.status, 0) << played.err;
    const std::vector<std::string> tracks = TracksPlayed(played.out);
    ASSERT_EQ(tracks.size(), 4u) << played.out;
    EXPECT_EQ(std::set<std::string>(tracks.begin(), tracks.begin() + 3), std::set<std::string>({"TuneA", "TuneB", "TuneC"}))
        << played.out;

    const std::string folder = MusicFolder(online);
    // Whether this file system keeps extended attributes at all (tmpfs may refuse them).
    const std::string marked = folder + "/.xattr-check";
    WriteFile(marked, "x");
    const bool attributes = setxattr(marked.c_str(), "user.check", "1", 1, 0) == 0;
    std::filesystem::remove(marked);
    for (const Track& track : kTracks)
    {
        SCOPED_TRACE(track.name);
        const std::string cached = folder + "/" + track.name + std::string(ContentNames::ServerMusicTrackExtension);
        EXPECT_EQ(Unscrambled(ReadWhole(cached)), ReadWhole(root + "/server/seed/music/" + track.name +
                                                             std::string(ContentNames::ServerMusicTrackExtension)));
        if (attributes)
            EXPECT_GE(getxattr(cached.c_str(), "user.com.Apple.MobileBackup", nullptr, 0), 1);
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + std::string(ContentNames::MusicListFile)));

    struct Case
    {
        const char* name;
        bool connected;
        int cachedTracks;    // of the three, copied from the online run's cache
        bool silentVolume;   // the stored music volume is 0
        bool plays;
    };
    const Case cases[] = {
        {"offline from the cache", false, 3, false, true},
        {"offline with two cached tracks", false, 2, false, false},
        {"at volume 0", true, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string run = root + "/" + std::to_string(&c - cases);
        std::filesystem::create_directories(MusicFolder(run));
        std::filesystem::copy_file(folder + "/" + std::string(ContentNames::MusicListFile),
                                   MusicFolder(run) + "/" + std::string(ContentNames::MusicListFile));
        for (int i = 0; i < c.cachedTracks; ++i)
        {
            const std::string file = std::string(kTracks[i].name) + std::string(ContentNames::ServerMusicTrackExtension);
            std::filesystem::copy_file(folder + "/" + file, MusicFolder(run) + "/" + file);
        }
        if (c.silentVolume)
            WriteFile(run + "/config/QuarnPlayer/preferences",
                      "QuarnUserDefaults 1\nf\t" + std::string(ContentNames::PrefMusicVolume) + "\t0x0p+0\nend\t1\n");
        std::vector<std::pair<std::string, std::string>> env = {{"HOME", run + "/home"}};
        if (c.connected)
            env = GameEnvironment(server, run);
        env.push_back({"MUSIC_PROBE_PLAYS", "1"});
        const PlayerRun r = PlayMusic(run, data, server.certificates.caFile, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(TracksPlayed(r.out).size(), c.plays ? 1u : 0u) << r.out;
        if (!c.connected && !c.plays)
            EXPECT_EQ(LinesWith(r.out, "music failed").size(), 1u) << r.out;
        if (c.silentVolume)
            EXPECT_EQ(LinesWith(r.out, "music track ready ").size(), 1u) << r.out;
    }
}

// A track from the server is heard: with frames paced to real time and the wave driver recording,
// the seconds after the manager starts a track hold that track's tone, loud, and not the others'.
TEST(GameServerRun, TheMusicPlaysAServerTrackHeardInTheRecording)
{
    const std::string root = Scratch("game-server-run-music");
    ServerUnderTest server(root + "/server", AddTracks);
    ASSERT_TRUE(server.Up()) << (server.process ? server.process->Output() : "openssl failed");
    const std::string data = MakeGameBundle(root, {{kEveryLevel, "MusicProbe"}});

    const std::string run = root + "/run";
    const std::string recording = run + "/music.wav";
    std::vector<std::pair<std::string, std::string>> env = GameEnvironment(server, run);
    env.insert(env.end(), {SoundRecordingEnv(recording), {"MUSIC_PROBE_PLAYS", "1"}, {"MUSIC_PROBE_HOLD", "3"}});
    const PlayerRun played = PlayMusic(run, data, server.certificates.caFile, env);
    EXPECT_EQ(played.status, 0) << played.err;
    const std::vector<std::string> tracks = TracksPlayed(played.out);
    ASSERT_EQ(tracks.size(), 1u) << played.out;

    Recording r;
    ASSERT_TRUE(ReadFloatWav(recording, r)) << "no complete recording at " << recording;
    // The loudest second of the recording: the track, which plays until the run ends.
    const size_t second = size_t(r.rate);
    size_t loudest = 0;
    double loudestLevel = 0;
    for (size_t f = 0; f + second <= r.Frames(); f += second / 4)
        if (Rms(r, f, f + second) > loudestLevel)
            loudestLevel = Rms(r, f, f + second), loudest = f;
    // Quiet but far above silence: the tracker leaves headroom for four channels, the music volume
    // is 0.5 and the left speaker hears one channel of the two that hold the tone.
    EXPECT_GT(loudestLevel, 0.003) << "the recording is silent";
    std::map<std::string, double> heard;
    for (const Track& track : kTracks)
        heard[track.name] = Amplitude(r, loudest, second, track.frequency);
    for (const Track& track : kTracks)
        if (track.name != tracks[0])
            EXPECT_GT(heard[tracks[0]], 4 * heard[track.name]) << track.name << " heard beside " << tracks[0];
    EXPECT_EQ(played.out.find(kRequestKey), std::string::npos);
}
}
