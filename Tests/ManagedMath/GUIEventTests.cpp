/*
 * Runs managed methods of the EventProbes, GUIClipProbes and GUIStateProbes classes through
 * RunMathProbe, where an empty string means the probe found nothing wrong. It also checks the
 * native state those methods leave behind: the event manager's depth and keyboard direction, and
 * lines in the log. PutPointer builds a GUIClip stack before the clip-filtering probes run. Each
 * test that initializes GUIClip or GUIEventManager also cleans it up. The layout test builds a
 * managed event from a native InputEvent and reads its record back field by field.
 */
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

#include <cstring>

#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/ManagedEvent.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
// The pointer at (5, 5); a clip of (0, 0, 10, 10) holds it, one at (50, 50) does not.
void PutPointer(bool insideTheClip)
{
    InputEvent event;
    event.mousePositionX = 5;
    event.mousePositionY = 5;
    GUIClip::InitializeClass();
    // Begin opens the clip stack for the event, and Push adds one clip. The pointer at (5, 5) lies
    // inside the first rectangle and outside the one at (50, 50).
    GUIClip::Begin(event, 8);
    GUIClip::Push(event, 8, insideTheClip ? Rectf(0, 0, 10, 10) : Rectf(50, 50, 10, 10), Vector2f(0, 0),
                  Vector2f(0, 0), false);
}
}

TEST(ManagedGUIEvent, KeyStringsBecomeKeyEvents)
{
    EXPECT_EQ(RunMathProbe("EventProbes", "FromKeyString"), "");
}

TEST(ManagedGUIEvent, AnUnknownKeyNameIsLoggedAndGivesNoKey)
{
    MathLogCapture log;
    EXPECT_EQ(RunMathProbe("EventProbes", "UnknownKeyName"), "");
    // The unknown name must appear in exactly one logged message, because Count counts messages,
    // not occurrences.
    EXPECT_EQ(log.Count("nosuchkey"), 1u);
}

TEST(ManagedGUIEvent, TheCurrentEventIsFilteredByGUIStateAndClip)
{
    PutPointer(true);
    EXPECT_EQ(RunMathProbe("EventProbes", "FilteredTypesInsideTheClip"), "");
    PutPointer(false);
    EXPECT_EQ(RunMathProbe("EventProbes", "FilteredTypesOutsideTheClip"), "");
    GUIClip::CleanupClass();
}

TEST(ManagedGUIEvent, HashesAndEquality)
{
    EXPECT_EQ(RunMathProbe("EventProbes", "HashAndEquality"), "");
}

TEST(ManagedGUIEvent, TheManagedEventHoldsTheRecordInPlaceWithoutItsCommandName)
{
    std::vector<std::string> errors;
    // A layout mismatch fails the check, and only the first collected error is shown.
    EXPECT_TRUE(CheckManagedEventLayout(gMathManager->GetLoadedImage(0), errors)) << (errors.empty() ? "" : errors.front());

    InputEvent event;
    event.type = 4;
    event.mousePositionX = 1.5f;
    event.deltaY = -2;
    event.button = 2;
    event.modifiers = 9;
    event.pressure = 0.25f;
    event.clickCount = 3;
    event.character = 0x263A;
    event.keycode = 296;
    // The command name is set on the native event so the test can show that it does not reach the
    // managed record.
    event.SetCommandName("Copy");
    MonoObject* managed = CreateManagedEvent(event);
    ASSERT_NE(managed, nullptr);
    const InputEvent* record = GetManagedEventRecord(managed);
    EXPECT_EQ(record->type, 4);
    EXPECT_EQ(record->mousePositionX, 1.5f);
    EXPECT_EQ(record->deltaY, -2);
    EXPECT_EQ(record->button, 2);
    EXPECT_EQ(record->modifiers, 9);
    EXPECT_EQ(record->pressure, 0.25f);
    EXPECT_EQ(record->clickCount, 3);
    EXPECT_EQ(record->character, 0x263A);
    EXPECT_EQ(record->keycode, 296);
    void* commandName = nullptr;
    // The last pointer-sized bytes of the record hold the command-name slot, read with memcpy to
    // avoid an unaligned pointer load. The slot must be null even though the native event carried
    // "Copy".
    std::memcpy(&commandName, reinterpret_cast<const unsigned char*>(record) + sizeof(InputEvent) - sizeof(void*),
                sizeof(void*));
    EXPECT_EQ(commandName, nullptr);
}

TEST(ManagedGUIClip, PushesPopsAndConversionsFromManagedCode)
{
    GUIClip::InitializeClass();
    EXPECT_EQ(RunMathProbe("GUIClipProbes", "PushAndPop"), "");
    GUIClip::CleanupClass();
}

TEST(ManagedGUIState, DepthMouseUsedAndKeyboardDirectionReachTheEventManager)
{
    GUIEventManager::InitializeClass();
    EXPECT_EQ(RunMathProbe("GUIStateProbes", "DepthAndMouseUsed"), "");
    // The probe leaves a depth of -4 and a keyboard direction of -1. These values must be visible
    // in the native event manager after the call.
    EXPECT_EQ(GUIEventManager::Get()->GetDepth(), -4);
    EXPECT_EQ(GUIEventManager::Get()->GetKeyboardDirection(), -1);
    GUIEventManager::CleanupClass();
}

TEST(ManagedGUIState, AControlIDListWithoutItsRecordIsRefused)
{
    MathLogCapture log;
    EXPECT_EQ(RunMathProbe("GUIStateProbes", "ControlIDLists"), "");
}
