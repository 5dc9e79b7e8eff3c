/*
 * Tests for the script message queue, run with a RecordingRuntime installed as the script runtime
 * so that each delivered message becomes a journal entry "Object.Method(text)". SetUp builds an
 * AdManager object and a Root/Leaf pair, so targets can be found by name or by path, and then
 * clears the journal. Flush clears the journal again, flushes the queue and returns what that
 * flush recorded. gOnDeliver lets a test act inside a delivery, either queuing more messages or
 * starting a worker thread, and TearDown resets it and uninstalls the runtime. The tests cover
 * delivery order, lookup failures, queuing during a delivery, queuing from another thread and
 * where delivery falls in a frame, plus deep copies of ScriptMessageValue.
 */
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/PlayerLoop/PlayerLoopTestSupport.h"

namespace
{
typedef std::vector<std::string> Entries;

// Hook called after each recorded delivery with the method name. It is empty unless a test sets
// it, and TearDown clears it so that one test's hook cannot run in later tests.
std::function<void(const std::string&)> gOnDeliver;

// Scripts with a method "On..." receive it; any other method has no receiver.
bool RecordDelivery(GameObject& target, const std::string& method, const ScriptMessageValue& argument)
{
    // Returning false tells the queue there is no receiver, which makes it print the "does not
    // have receiver" line for adViewDidShow.
    if (method.compare(0, 2, "On") != 0)
        return false;
    // Only text arguments are shown. A text argument with no value (queued with nullptr) records
    // as <absent>, and any other kind records as "?".
    const std::string text = argument.kind == ScriptMessageValue::kText ? argument.text.value_or("<absent>") : "?";
    Note(std::string(target.GetName()) + "." + method + "(" + text + ")");
    if (gOnDeliver)
        gOnDeliver(method);
    return true;
}

struct RecordingRuntime : ScriptRuntimeInterface
{
    bool SendNativeMessage(GameObject& target, const std::string& method, const ScriptMessageValue& argument) override
    {
        return RecordDelivery(target, method, argument);
    }
};

class ScriptMessageQueueTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        SetScriptRuntime(&m_Runtime, "test");
        SetConsoleOutputAvailable(true);
        MakeGameObject("AdManager");
        GameObject* parent = MakeGameObject("Root");
        GameObject* child = MakeGameObject("Leaf");
        // Makes Leaf a child of Root so that the path /Root/Leaf resolves in the first test.
        child->GetComponent<Transform>().SetParent(parent->QueryComponent<Transform>());
        Journal().clear();
    }
    void TearDown() override
    {
        gOnDeliver = nullptr;
        SetScriptRuntime(nullptr);
        PlayerLoopTest::TearDown();
    }
    RecordingRuntime m_Runtime;
    // Clearing the journal just before FlushScriptMessages makes the result hold only what this
    // one flush delivered.
    Entries Flush()
    {
        Journal().clear();
        GetScriptMessageQueue().FlushScriptMessages();
        return Journal();
    }
};

TEST_F(ScriptMessageQueueTest, DeliversInQueueOrderByNameOrPathOnce)
{
    QueueScriptMessage("AdManager", "OnAdShown", "1");
    QueueScriptMessage("/Root/Leaf", "OnTouched", nullptr);
    QueueScriptMessage("AdManager", "OnAdShown", "0");
    // Messages arrive in the order they were queued, whether addressed by name or by path. The
    // same object and method queued twice is delivered twice.
    EXPECT_EQ(Flush(), (Entries {"AdManager.OnAdShown(1)", "Leaf.OnTouched(<absent>)", "AdManager.OnAdShown(0)"}));
    // A flush removes what it delivered, so a second flush finds nothing.
    EXPECT_TRUE(Flush().empty());
}

TEST_F(ScriptMessageQueueTest, MissingObjectAndMissingReceiverPrintOneLineEachAndDeliveryGoesOn)
{
    QueueScriptMessage("Nobody", "OnAdShown", "1");
    QueueScriptMessage(nullptr, "OnAdShown", "1");
    QueueScriptMessage("AdManager", "adViewDidShow", "1");
    QueueScriptMessage("AdManager", "OnLast", "x");
    testing::internal::CaptureStdout();
    const Entries delivered = Flush();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Each lookup failure and the missing receiver prints one line and is skipped, yet OnLast,
    // queued after them, is still delivered. A null object name prints as an empty name.
    EXPECT_EQ(delivered, (Entries {"AdManager.OnLast(x)"}));
    EXPECT_EQ(printed, "SendMessage: object Nobody not found!\n"
                       "SendMessage: object  not found!\n"
                       "SendMessage: object AdManager does not have receiver for function adViewDidShow!\n");
}

TEST_F(ScriptMessageQueueTest, MessageQueuedDuringDeliveryOnTheMainThreadArrivesInTheSameFlush)
{
    gOnDeliver = [](const std::string& method) {
        if (method == "OnFirst")
            QueueScriptMessage("AdManager", "OnSecond", "b");
    };
    QueueScriptMessage("AdManager", "OnFirst", "a");
    // OnSecond, queued from inside OnFirst's delivery, is delivered by the same flush right after
    // OnFirst.
    EXPECT_EQ(Flush(), (Entries {"AdManager.OnFirst(a)", "AdManager.OnSecond(b)"}));
}

// A script that waits for a worker which itself queues a message must not hang the frame; the
// worker's message comes with the next flush.
TEST_F(ScriptMessageQueueTest, ScriptWaitingOnAQueueingThreadDoesNotDeadlock)
{
    bool workerFinished = false;
    gOnDeliver = [&](const std::string& method) {
        if (method != "OnWait")
            return;
        // Detached, so that a queue that still held its lock fails the test instead of hanging it.
        auto queued = std::make_shared<std::promise<void>>();
        std::future<void> done = queued->get_future();
        std::thread([queued] {
            QueueScriptMessage("AdManager", "OnFromWorker", "w");
            queued->set_value();
        }).detach();
        // Waits up to five seconds for the worker's QueueScriptMessage to return. A false result
        // means that queuing from another thread blocked while the flush was running.
        workerFinished = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    QueueScriptMessage("AdManager", "OnWait", "");
    // The worker's message is not delivered by the flush during which it was queued.
    EXPECT_EQ(Flush(), (Entries {"AdManager.OnWait()"}));
    ASSERT_TRUE(workerFinished);
    // It arrives with the next flush instead.
    EXPECT_EQ(Flush(), (Entries {"AdManager.OnFromWorker(w)"}));
}

TEST_F(ScriptMessageQueueTest, QueuedMessagesAreDeliveredAfterLateUpdateAndBeforeRendering)
{
    GameObject* ad = nullptr;
    for (GameObject* go : objects)
        if (std::string(go->GetName()) == "AdManager")
            ad = go;
    ASSERT_NE(ad, nullptr);
    AddBehaviour<PhaseBehaviour>(*ad);
    QueueScriptMessage("AdManager", "OnAdShown", "1");
    const Entries frame = Frame(0.05);
    const auto at = [&](const std::string& e) { return std::find(frame.begin(), frame.end(), e) - frame.begin(); };
    // PhaseBehaviour writes the phase entries. "at" gives an entry's index, or the frame's size if
    // the entry is absent. The delivery must fall after scripts.lateUpdate and before
    // cameras.screen.
    EXPECT_LT(at("scripts.lateUpdate"), at("AdManager.OnAdShown(1)"));
    EXPECT_LT(at("AdManager.OnAdShown(1)"), at("cameras.screen"));
}

TEST(ScriptMessageValueTest, TextValuesAndDeepCopies)
{
    const ScriptMessageValue text = ScriptMessageValue::FromText("1");
    EXPECT_EQ(text.kind, ScriptMessageValue::kText);
    // A text value keeps -1 in both of its numeric fields.
    EXPECT_EQ(text.intValue, -1);
    EXPECT_EQ(text.floatValue, -1.0f);
    EXPECT_EQ(*text.text, "1");
    // A null text gives a value with no text at all, not an empty string.
    EXPECT_FALSE(ScriptMessageValue::FromText(nullptr).text.has_value());
    const ScriptMessageValue none;
    EXPECT_EQ(none.kind, ScriptMessageValue::kNone);

    ScriptMessageValue nested = ScriptMessageValue::FromArray({ScriptMessageValue::FromInt(3), ScriptMessageValue::FromArray({text})});
    ScriptMessageValue copy = nested;
    // Changing the innermost text of the original leaves the copy unchanged, so copying duplicates
    // nested arrays element by element.
    nested.elements[1].elements[0].text = "changed";
    EXPECT_EQ(*copy.elements[1].elements[0].text, "1");
    EXPECT_EQ(copy.elements[0].intValue, 3);
}
} // namespace
