#pragma once
// A small scene fixture for transform tests: game objects with a transform, optionally with a
// component that records every "OnTransformChanged" it receives.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/LogCapture.h"

// Records "OnTransformChanged" as (game object name, flags).
class TransformChangeRecorder : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(TransformChangeRecorder, Component, 188)
public:
    TransformChangeRecorder(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~TransformChangeRecorder() override {}
    void TransformChanged(MessagePayload& payload);
    static void PostInitialize();

    static std::vector<std::pair<std::string, int>>& Received();
};

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object with a transform (and a recorder when asked), under father if given.
    Transform* Make(const char* name, Transform* father = nullptr, bool recorder = false, bool active = true);
    // A chain of depth transforms, each the child of the one before; returns them root first.
    std::vector<Transform*> MakeChain(int depth, bool recorder = false);

    std::vector<std::pair<std::string, int>>& Received() { return TransformChangeRecorder::Received(); }
    // Whether a message logged since SetUp contains `text`.
    bool LoggedContains(const std::string& text) const { return m_Log.Count(text) > 0; }

private:
    TestSupport::LogCapture m_Log;
    std::vector<GameObject*> m_Objects;
};
