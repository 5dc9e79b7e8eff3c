#pragma once
// A fixture with a physics manager in its slot, awake as the player has it, and every object and
// manager deleted after each case.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Tests/Support/GameObjects.h"

class PhysicsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        m_Manager = CreateObject<PhysicsManager>();
        m_Manager->Reset();
        SetManagerInTable(kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override { TestSupport::DeleteAllObjectsAndManagers(); }

    PhysicsManager* m_Manager = nullptr;
};
