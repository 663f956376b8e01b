/*
 * Tests TuningControl's change callbacks. It covers registering callbacks on one to four paths,
 * running them with NotifyChanged, and removing them by path, by handle list, or when a
 * CTuningControlListener leaves scope. SCalls records each call as text, so the order and
 * arguments of calls compare as string lists. The tests show that registering a callback calls it
 * once with current values, and that a plain Set runs nothing. They also show that callbacks may
 * add or remove entries while NotifyChanged runs, and that a CChangeHandler adjusts a value before
 * any callback sees it.
 */
#include "Engine/TuningControl/StructLoader.h"
#include "Engine/TuningControl/TuningControl.h"
#include "Engine/TuningControl/TuningControlListener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Records every call as "name(v1,v2,...)".
struct SCalls
{
    std::vector<std::string> m_Calls;

    // The lambda captures this, so the SCalls must outlive every tree holding its callbacks.
    TuningControl::Callback1 One(const std::string& name)
    {
        return [this, name](float a) { Add(name, {a}); };
    }
    TuningControl::Callback2 Two(const std::string& name)
    {
        return [this, name](float a, float b) { Add(name, {a, b}); };
    }
    // Values are multiplied by 10 and truncated, so 0.5 records as 5 and 0.1f as 1. A comma is
    // added only when the text does not end in "(", so an empty list gives "name()".
    void Add(const std::string& name, std::initializer_list<float> values)
    {
        std::string text = name + "(";
        for (const float v : values)
            text += (text.back() == '(' ? "" : ",") + std::to_string(static_cast<int>(v * 10));
        m_Calls.push_back(text + ")");
    }
    // Swapping empties the record, so each check sees only calls since the previous Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(m_Calls);
        return calls;
    }
};

using Calls = std::vector<std::string>;

} // namespace

TEST(TuningCallbacks, RegistrationCallsOnceWithCurrentValues)
{
    TuningControl tree;
    SCalls calls;
    // An undeclared path is created at 0, marked requested, and the callback runs at once with
    // that 0.
    tree.AddHandler1("Help.Text.Scale", calls.One("f"));
    EXPECT_EQ(calls.Take(), Calls{"f(0)"});
    EXPECT_TRUE(tree.FindLeaf("Help.Text.Scale")->IsRequested());

    ASSERT_TRUE(tree.GetLoader().ParseLine("Other 0.9", 2));
    tree.AddHandler1("Other", calls.One("g"));
    EXPECT_EQ(calls.Take(), Calls{"g(9)"});

    ASSERT_TRUE(tree.GetLoader().ParseLine("c.r 0.1", 2));
    ASSERT_TRUE(tree.GetLoader().ParseLine("c.a 0.4", 2));
    std::vector<float> received;
    // c.g and c.b do not exist, so they arrive as 0. One handle is returned per path.
    const TuningControl::HandleList handles = tree.AddHandler4(
        "c.r", "c.g", "c.b", "c.a", [&](float r, float g, float b, float a) { received = {r, g, b, a}; });
    EXPECT_EQ(received, (std::vector<float>{0.1f, 0, 0, 0.4f}));
    ASSERT_EQ(handles.size(), 4u);
    // Undeclared paths are created from the last to the first.
    const auto& leaves = tree.GetRoot().GetChildBranch("c")->GetLeaves();
    std::vector<std::string> names;
    for (const auto& [name, leaf] : leaves)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"r", "a", "b", "g"}));

    std::vector<float> three;
    // Arguments follow the order of the given paths, not the tree's order.
    tree.AddHandler3("c.b", "c.r", "c.a", [&](float x, float y, float z) { three = {x, y, z}; });
    EXPECT_EQ(three, (std::vector<float>{0, 0.1f, 0.4f}));
}

TEST(TuningCallbacks, EmptyCallbackIsRefusedAndNothingStored)
{
    TuningControl tree;
    // An empty std::function or nullptr throws before any leaf is created, which the empty leaf
    // list checks.
    EXPECT_THROW(tree.AddHandler1("p", TuningControl::Callback1()), std::invalid_argument);
    EXPECT_THROW(tree.AddHandler2("p", "q", nullptr), std::invalid_argument);
    EXPECT_THROW(tree.AddHandler3("p", "q", "r", nullptr), std::invalid_argument);
    EXPECT_THROW(tree.AddHandler4("p", "q", "r", "s", nullptr), std::invalid_argument);
    EXPECT_NO_THROW(tree.NotifyChanged("p"));
    EXPECT_TRUE(tree.GetRoot().GetLeaves().empty());
}

TEST(TuningCallbacks, NotifyRunsEveryEntryOfThePathInOrder)
{
    TuningControl tree;
    SCalls calls;
    tree.AddHandler2("x", "y", calls.Two("xy"));
    tree.AddHandler1("x", calls.One("a"));
    tree.AddHandler1("x", calls.One("b"));
    tree.AddHandler2("x", "z", calls.Two("xz"));
    // Discards the calls made at registration.
    calls.Take();
    tree.GetParameter("x").Set(0.5f);
    tree.GetParameter("y").Set(0.2f);
    // A plain Set runs nothing.
    EXPECT_TRUE(calls.Take().empty());

    tree.NotifyChanged("x");
    // Here the one-value entries a and b run before xy and xz, although xy was registered first.
    EXPECT_EQ(calls.Take(), (Calls{"a(5)", "b(5)", "xy(5,2)", "xz(5,0)"}));
    tree.NotifyChanged("y");
    EXPECT_EQ(calls.Take(), Calls{"xy(5,2)"});

    // Removal by path takes the whole key, also other registrations' entries under it.
    tree.RemoveHandlers2("x", "y");
    tree.NotifyChanged("x");
    EXPECT_EQ(calls.Take(), (Calls{"a(5)", "b(5)"}));
    // z was never set, so xz receives x = 0.5 and z = 0.
    tree.NotifyChanged("z");
    EXPECT_EQ(calls.Take(), Calls{"xz(5,0)"});

    // No entries: nothing runs and nothing is created.
    tree.NotifyChanged("nobody");
    EXPECT_EQ(tree.GetRoot().GetChildLeaf("nobody"), nullptr);
}

TEST(TuningCallbacks, RemovalByHandleAndListener)
{
    TuningControl tree;
    SCalls calls;
    struct CListener : CTuningControlListener
    {
        CListener(TuningControl* pTree, SCalls& calls) : CTuningControlListener(pTree)
        {
            m_Handlers1.push_back(pTree->AddHandler1("p", calls.One("mine1")));
            m_Handlers2.push_back(pTree->AddHandler2("p", "q", calls.Two("mine2")));
            m_Handlers4.push_back(pTree->AddHandler4("p", "q", "r", "s", [&calls](float, float, float, float) {
                calls.Add("mine4", {});
            }));
        }
    };
    tree.AddHandler1("p", calls.One("other"));
    {
        CListener listener(&tree, calls);
        // Entries the owner already removed by path are skipped, not removed twice.
        tree.RemoveHandlers1("p");
        tree.AddHandler1("p", calls.One("later"));
        calls.Take();
        tree.NotifyChanged("p");
        EXPECT_EQ(calls.Take(), (Calls{"later(0)", "mine2(0,0)", "mine4()"}));
    }
    // Once the listener has left scope, its mine2 and mine4 entries are gone, so p and q run only
    // "later".
    tree.NotifyChanged("p");
    tree.NotifyChanged("q");
    EXPECT_EQ(calls.Take(), Calls{"later(0)"});

    const TuningControl::HandleList handles = tree.AddHandler2("p", "q", calls.Two("pair"));
    // Only the handle for q's entry is removed, so notifying q runs nothing, while p still runs
    // "pair".
    tree.RemoveHandlerList2({handles[1]});
    calls.Take();
    tree.NotifyChanged("q");
    tree.NotifyChanged("p");
    EXPECT_EQ(calls.Take(), (Calls{"later(0)", "pair(0,0)"}));
}

TEST(TuningCallbacks, CallbacksMayChangeTheTablesDuringNotification)
{
    TuningControl tree;
    SCalls calls;
    bool bReRegistering = false;
    // Re-registers itself, as a scene does when it rebinds a material.
    std::function<void(float)> rebind;
    // rebind(0) logs twice per notification. The first call comes from the table. The second comes
    // when rebind is registered again, where the set flag makes it return early. "added" also runs
    // at its registration.
    rebind = [&](float v)
    {
        calls.Add("rebind", {v});
        if (bReRegistering)
            return;
        bReRegistering = true;
        tree.RemoveHandlers1("p");
        tree.AddHandler1("p", rebind);
        tree.AddHandler1("p", calls.One("added"));
        bReRegistering = false;
    };
    tree.AddHandler1("p", calls.One("first"));
    // The flag makes the registration-time call return early instead of re-registering.
    bReRegistering = true;
    tree.AddHandler1("p", rebind);
    bReRegistering = false;
    // This entry is removed by rebind before its turn comes, so it never logs.
    tree.AddHandler1("p", calls.One("removed"));
    calls.Take();

    tree.NotifyChanged("p");
    // Entries removed meanwhile are not called; new ones ran at their registration.
    EXPECT_EQ(calls.Take(), (Calls{"first(0)", "rebind(0)", "rebind(0)", "added(0)"}));
    tree.NotifyChanged("p");
    EXPECT_EQ(calls.Take(), (Calls{"rebind(0)", "rebind(0)", "added(0)"}));

    // An entry that removes itself while it runs.
    TuningControl other;
    int count = 0;
    // The entry removes itself on its first run, so the second notification finds nothing.
    other.AddHandler1("s", [&](float) { ++count; other.RemoveHandlers1("s"); });
    other.NotifyChanged("s");
    other.NotifyChanged("s");
    EXPECT_EQ(count, 1);
}

TEST(TuningCallbacks, ChangeHandlerAdjustsTheValueFirst)
{
    struct CPlusOne : TuningControl::CChangeHandler
    {
        float m_fDelta = 1;
        void OnChange(TuningControl*, const std::string&, float& value) override { value += m_fDelta; }
    } handler;
    TuningControl tree;
    ASSERT_TRUE(tree.GetLoader().ParseLine("p 0.5 <0, 1>", 2));
    float received = -1;
    tree.AddHandler1("p", [&](float v) { received = v; });
    tree.SetChangeHandler(&handler);
    // 0.5 plus 1 gives 1.5, but the stored and delivered value is 1, held at the declared maximum.
    tree.NotifyChanged("p");
    EXPECT_FLOAT_EQ(tree.GetParameter("p").Get(), 1.0f);
    EXPECT_FLOAT_EQ(received, 1.0f);

    ASSERT_TRUE(tree.GetLoader().ParseLine("q 0.25", 2));
    // Less than single-precision epsilon away: left as it was.
    handler.m_fDelta = 5e-8f;
    tree.NotifyChanged("q");
    EXPECT_EQ(tree.GetParameter("q").Get(), 0.25f);
}
