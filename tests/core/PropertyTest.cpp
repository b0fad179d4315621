/*
 * Checks three things about node properties: how values turn into stored JSON text and back, how
 * observers hear about writes, and how node issues are worded. A direct write stores the value; an
 * encoded write first decodes the text and does nothing if that fails. Either kind of successful
 * write then calls the registered observers in the order they were added. Observers are registered
 * by address, so their owner must remove them before destroying them, and the threaded tests check
 * that removal is enough for that.
 */
#include "graph/NodeError.h"
#include "graph/TypedProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace ulvo;

namespace {

// Several observers can share one log, which makes the order of calls between them visible. The
// log is held by reference and has to outlive the observer.
class RecordingObserver : public PropertyChangeObserver
{
public:
    RecordingObserver(QStringList &log, QString name) : m_log(log), m_name(std::move(name)) {}
    void propertyDidChange(PropertyProtocol &property) override
    {
        // The value is read back from the property during the call, so the log shows whether it
        // was stored before the notification. The dash stands in for a value that has no stored
        // text.
        m_log.append(m_name + QLatin1Char('=') + property.encodedValue().value_or("-"));
    }

private:
    QStringList &m_log;
    QString m_name;
};

// Fails the test when called after it was marked dead (it is destroyed right after).
struct LivenessObserver : PropertyChangeObserver
{
    // Atomic because the main thread clears it while the writing thread may be reading it.
    std::atomic<bool> alive = true;
    void propertyDidChange(PropertyProtocol &) override { EXPECT_TRUE(alive.load()); }
};

} // namespace

TEST(PropertyTest, StoredTextRoundTrips)
{
    struct StringCase
    {
        QString value;
        QString text;
    };
    // In the last case quotes, backslash and line break are escaped, while é is written as itself.
    for (const StringCase &c : {StringCase{"", "\"\""}, StringCase{"abc", "\"abc\""},
                                StringCase{"a \"q\" \\ é\n", "\"a \\\"q\\\" \\\\ é\\n\""}}) {
        // Starting from "old" lets the empty-string case prove that a write took place; a property
        // that began empty would pass without one.
        StringProperty property(PropertyKey{"node.label"}, "old");
        EXPECT_EQ(StringProperty(PropertyKey{"k"}, c.value).encodedValue(), c.text);
        property.setEncodedValue(c.text);
        EXPECT_EQ(property.value(), c.value) << c.text.toStdString();
    }

    BooleanProperty flag(PropertyKey{"node.enabled"}, true);
    EXPECT_EQ(flag.encodedValue(), "true");
    flag.setEncodedValue("false");
    EXPECT_FALSE(flag.value());
    EXPECT_EQ(flag.encodedValue(), "false");

    CanvasOriginProperty origin(PropertyKey{"node.canvas.origin"}, QPointF(12.5, 40));
    // A whole number is written without a fraction: 40, not 40.0. Reading is more lenient and
    // takes a space after the comma as well as 1.0.
    EXPECT_EQ(origin.encodedValue(), "[12.5,40]");
    origin.setEncodedValue("[-3, 7.25]");
    EXPECT_EQ(origin.value(), QPointF(-3, 7.25));
    origin.setEncodedValue("[1.0,2.0]");
    EXPECT_EQ(origin.value(), QPointF(1, 2));
}

TEST(PropertyTest, TextsThatDoNotDecodeLeaveTheValue)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    // Decoding does not convert between JSON types, so the string "true" and the number 1 are
    // refused like the bare word.
    const Case booleans[] = {
        {"number", "1"}, {"word", "yes"}, {"string", "\"true\""}, {"empty", ""}};
    for (const Case &c : booleans) {
        BooleanProperty flag(PropertyKey{"node.enabled"}, true);
        QStringList log;
        RecordingObserver observer(log, "o");
        flag.addObserver(&observer);
        flag.setEncodedValue(c.text);
        EXPECT_TRUE(flag.value()) << c.name;
        // A refused text counts as no write at all, so observers must stay silent too.
        EXPECT_TRUE(log.isEmpty()) << c.name;
    }
    // The last text begins with a complete string. Decoding has to judge the whole text instead of
    // taking "a" and ignoring the rest.
    const Case strings[] = {{"bare word", "abc"}, {"number", "12"}, {"trailing text", "\"a\" b"}};
    for (const Case &c : strings) {
        StringProperty label(PropertyKey{"node.label"}, "kept");
        label.setEncodedValue(c.text);
        EXPECT_EQ(label.value(), "kept") << c.name;
    }
    // Both the count and the types must fit: two booleans fail although there are two of them, and
    // an object fails although it holds two numbers.
    const Case points[] = {{"one number", "[1]"},
                           {"three numbers", "[1,2,3]"},
                           {"booleans", "[true,false]"},
                           {"object", "{\"x\":1,\"y\":2}"}};
    for (const Case &c : points) {
        CanvasOriginProperty origin(PropertyKey{"node.canvas.origin"}, QPointF(5, 6));
        origin.setEncodedValue(c.text);
        EXPECT_EQ(origin.value(), QPointF(5, 6)) << c.name;
    }
    // A position that JSON cannot hold has no stored text.
    CanvasOriginProperty nowhere(PropertyKey{"node.canvas.origin"}, QPointF(qInf(), 0));
    EXPECT_EQ(nowhere.encodedValue(), std::nullopt);
}

TEST(PropertyTest, EveryWriteNotifiesObserversInOrderAfterStoring)
{
    StringProperty label(PropertyKey{"node.label"}, "a");
    QStringList log;
    RecordingObserver first(log, "first");
    RecordingObserver second(log, "second");
    label.addObserver(&first);
    label.addObserver(&second);

    label.setValue("b");
    label.setValue("b"); // an equal value still notifies
    label.setEncodedValue("\"c\"");
    label.removeObserver(&first);
    label.setValue("d");
    // Three writes reach two observers and the fourth reaches one, which gives seven entries. The
    // quotes are there because the log holds encoded text.
    EXPECT_EQ(log, QStringList({"first=\"b\"", "second=\"b\"", "first=\"b\"", "second=\"b\"",
                                "first=\"c\"", "second=\"c\"", "second=\"d\""}));
}

// Calls a function from its notification.
class CallbackObserver : public PropertyChangeObserver
{
public:
    explicit CallbackObserver(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}
    void propertyDidChange(PropertyProtocol &) override { m_onChange(); }

private:
    std::function<void()> m_onChange;
};

TEST(PropertyTest, RemovedObserversAreNeverCalledAgain)
{
    {
        SCOPED_TRACE("removed by an earlier observer of the same write");
        StringProperty label(PropertyKey{"node.label"}, "a");
        QStringList log;
        RecordingObserver second(log, "second");
        // The removal happens in the middle of a notification round that still has the second
        // observer ahead of it. The round must therefore check registration before calling, not
        // work through a list fixed at the start.
        CallbackObserver first([&] {
            log.append("first");
            label.removeObserver(&second);
        });
        label.addObserver(&first);
        label.addObserver(&second);
        label.setValue("b");
        EXPECT_EQ(log, QStringList({"first"}));
    }
    {
        SCOPED_TRACE("an observer removes itself from within its call");
        StringProperty label(PropertyKey{"node.label"}, "a");
        int calls = 0;
        // Declared before it is filled so that the lambda can refer to it; the pointer is set by
        // the time the first write runs the lambda.
        std::unique_ptr<CallbackObserver> self;
        self = std::make_unique<CallbackObserver>([&] {
            ++calls;
            // This runs inside the observer's own call. If removal waited for that call here, the
            // thread would wait for itself forever.
            label.removeObserver(self.get());
        });
        label.addObserver(self.get());
        label.setValue("b");
        label.setValue("c");
        EXPECT_EQ(calls, 1);
    }
    {
        SCOPED_TRACE("removal on another thread waits for the call in progress");
        StringProperty label(PropertyKey{"node.label"}, "a");
        std::atomic<bool> removing = false;
        std::atomic<bool> removed = false;
        std::atomic<bool> removedDuringCall = false;
        std::atomic<int> calls = 0;
        std::thread remover;
        CallbackObserver observer([&] {
            // A second pass would assign a new thread over one that may still be joinable, which
            // ends the program.
            if (++calls > 1)
                return;
            remover = std::thread([&] {
                removing = true;
                label.removeObserver(&observer);
                removed = true;
            });
            // Waits until the other thread is about to call removeObserver, so the sleep below
            // does not merely cover its start-up.
            while (!removing)
                std::this_thread::yield();
            // Give a removal that does not wait every chance to return while this call runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Has to be read before this call returns. Afterwards the removal is allowed to finish
            // and the flag would prove nothing.
            removedDuringCall = removed.load();
        });
        label.addObserver(&observer);
        // Writing from a separate thread and joining it at once guarantees that the remover thread
        // has been assigned before the join below uses it.
        std::thread([&] { label.setValue("b"); }).join();
        remover.join();
        EXPECT_FALSE(removedDuringCall);
        label.setValue("c");
        EXPECT_EQ(calls, 1);
    }
}

TEST(PropertyTest, ObserversDestroyedWhileARunWritesAreNotUsed)
{
    // The runner's thread writes while the main thread keeps adding, removing and destroying
    // views; a call after removal would touch a destroyed observer.
    StringProperty label(PropertyKey{"node.label"}, "a");
    std::atomic<bool> done = false;
    std::thread writer([&] {
        while (!done)
            label.setValue("x");
    });
    // Many short rounds give the writer varied chances to be anywhere in a notification when an
    // observer is added or removed.
    for (int i = 0; i < 2000; ++i) {
        auto observer = std::make_unique<LivenessObserver>();
        label.addObserver(observer.get());
        std::this_thread::yield();
        label.removeObserver(observer.get());
        // Set only after removeObserver has returned, so a call still running or starting from
        // here on would read false and fail. The observer is freed at the end of the round.
        observer->alive = false;
    }
    done = true;
    // The writer uses the label and the flag by reference, so it has to end before they go out of
    // scope.
    writer.join();
}

TEST(NodeIssueTest, DescriptionsPerCase)
{
    struct Case
    {
        NodeIssue issue;
        QString text;
    };
    // A wrapped issue keeps the wording of the inner one with no prefix, and a wrapped standard
    // exception shows its own message.
    const Case cases[] = {
        {NodeIssue::valueEmpty("Body"), "Value for Body cannot be empty"},
        {NodeIssue::valueTooShort("Body", 3), "Value for Body needs to be at least of length: 3"},
        {NodeIssue::valueTooLong("token", 64),
         "Value given for 'token' was too long (max length: 64)"},
        {NodeIssue::invalidURL("ht!p"), "The given URL 'ht!p' is invalid"},
        {NodeIssue::missingField("url"), "The value for 'url' is missing"},
        {NodeIssue::executionError("boom"), "Request failed with error: boom"},
        {NodeIssue::templateVariableNotFound("env.x"),
         "Could not find value for template variable env.x"},
        {NodeIssue::wrappedError(NodeIssue::missingField("a")), "The value for 'a' is missing"},
        {NodeIssue::wrappedError(std::runtime_error("disk full")), "disk full"},
        {NodeIssue::templateProcessIssue("{{a"),
         "Error while processing template in string: \"{{a\""},
        {NodeIssue::requestError("Timeout was reached"),
         "Error encountered while executing this request: 'Timeout was reached'"},
        {NodeIssue::invalidRegexError("(a"), "Encountered an invalid regular expressopm: '(a'"},
        {NodeIssue::invalidTemplateInURL(), "The URL contains invalid or missing variables."},
        {NodeIssue::unknownError(), "Unknown error encountered"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.issue.localizedDescription(), c.text);
        // The plain C++ exception text must equal the description in UTF-8, so code catching
        // std::exception reports the same words.
        EXPECT_STREQ(c.issue.what(), c.text.toUtf8().constData());
    }
}
