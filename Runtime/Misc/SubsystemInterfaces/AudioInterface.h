#pragma once
// What the engine core and the player ask of the audio manager. The audio module installs its
// manager here when it starts; until then every call lands on an implementation that does nothing,
// so the player runs silently.
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class AudioManagerInterface
{
public:
    virtual ~AudioManagerInterface() = default;
    // Fixed-step work: 3D update of sources and listeners that move with rigid bodies.
    virtual void FixedUpdate() {}
    // Per-frame work: scheduled sources start, sources and the listener update.
    virtual void Update() {}
    // Pauses every playing source, or plays again the ones the pause stopped.
    virtual void SetPause(bool pause) {}
    // Start-up: begins the slow preparation of the sound output on a worker thread, so it overlaps
    // the other start-up steps.
    virtual void PrepareOutput() {}
};

// The installed audio manager, or the silent one.
AudioManagerInterface& GetAudioManager();
// null uninstalls (the do-nothing implementation answers). The caller keeps ownership.
void SetAudioManager(AudioManagerInterface* manager, const char* implementationName = "audio");
SubsystemConnection<AudioManagerInterface>& AudioConnection();
// Installs the explicit do-nothing implementation.
void RegisterNoAudio();
