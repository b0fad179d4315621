#include "OutputFixture.h"

#include "output/viewer/OutputBlocks.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputTextView.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/WaitTimeout.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Records of `{"id":N,"name":"item N",...}`, `count` of them, on one line as a server sends them.
QString records(int count, const QString &extra = {})
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(QStringLiteral("{\"id\":%1,\"name\":\"item %1%2\",\"tags\":[\"a\",\"b\"],"
                                    "\"owner\":{\"login\":\"user%1\"}}")
                         .arg(i)
                         .arg(i == count - 1 ? extra : QString()));
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// What the block of `payload` must finally hold: the payload's own rendering, with every
// switch on as for a block printed without Out node options.
QString rendering(const PayloadType &payload)
{
    const PayloadFormattingOptions options = outputFormattingOptions(nullptr, payload);
    if (const auto *media = dynamic_cast<const MediaPayload *>(&payload))
        return media->renderWithNotice({}, options).text.text();
    return payload.render({}, options).text();
}

// Shows the pane at a size of its own; the highlighter service is never asked.
void showUncoloured(TextViewOutputController &viewer)
{
    viewer.resize(700, 400);
    viewer.show();
    viewer.highlighter()->setHighlightFunction(
        [](const QString &, const QString &) { return std::optional<HighlightTokens>(); });
}

// Prints `payload` into a fresh output.
void print(TextViewOutputController &viewer, const std::shared_ptr<const PayloadType> &payload)
{
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    viewer.clearOutput();
    viewer.runWillStart();
    viewer.printMessage(payload, node->output(), nullptr);
    viewer.runDidFinish();
}

// Every line of the block starts with its own number.
void expectNumberedLines(const OutputTextStorage &storage, const OutputTextStorage::PrintedBlock &b)
{
    const QString text = storage.text(b.start, b.length);
    int line = 1;
    for (qsizetype at = 0; at < text.size(); ++line) {
        const int position = storage.positionAfter(b.start, int(at) + 1) - 1;
        ASSERT_EQ(storage.lineNumberAtCharIndex(position), line) << "at " << at;
        const qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
}

// A rendering that blocks after formatting until the test lets it return, so what the pane
// shows meanwhile is what it showed before the rendering was done. A test that fails may never
// open it: it gives up waiting after the tests' wait, and says so.
class GatedDocumentPayload : public DocumentPayload
{
public:
    GatedDocumentPayload(Document document, std::shared_future<void> gate)
        : DocumentPayload(std::move(document)), m_gate(std::move(gate))
    {}
    // What the viewer calls.
    Rendering renderWithNotice(const TextAttributes &attributes,
                               const PayloadFormattingOptions &options) const override
    {
        Rendering text = DocumentPayload::renderWithNotice(attributes, options);
        waiting = true;
        if (m_gate.wait_for(std::chrono::milliseconds(waitTimeoutMs)) != std::future_status::ready)
            gaveUp = true;
        return text;
    }

    mutable std::atomic<bool> waiting = false;
    mutable std::atomic<bool> gaveUp = false;

private:
    std::shared_future<void> m_gate;
};

} // namespace

// However a body comes in (its first screen ahead of the rest or all at once), the block ends up
// holding exactly the payload's rendering, every line numbered in turn, its notices above it.
TEST(FirstScreenTest, TheFinalBlockIsThePayloadsRenderingWhateverTheBody)
{
    QString deep;
    for (int i = 0; i < 150; ++i)
        deep += QStringLiteral("{\"level\":[");
    deep += QStringLiteral("1") + QStringLiteral("]}").repeated(150);
    const QString lineSeparatorLate = records(900, QString(QChar::LineSeparator) + "x");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto mediaBody = [&](const QByteArray &bytes) -> std::shared_ptr<const PayloadType> {
        const QString path = folder.filePath(QString::number(qHash(bytes)));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return nullptr;
        file.close();
        return std::make_shared<MediaPayload>(
            std::make_shared<Media>(std::nullopt, QStringLiteral("application/json"),
                                    QUrl::fromLocalFile(path), std::nullopt, bytes.size()));
    };
    struct Case
    {
        const char *name;
        std::shared_ptr<const PayloadType> payload;
        // A notice under the block (empty: none).
        QString notice;
    };
    const std::vector<Case> cases{
        {"valid JSON", document(DocumentLang::JSON, records(900)), {}},
        {"valid JSON response body", mediaBody(records(900).toUtf8()), {}},
        {"deep", document(DocumentLang::JSON, deep), {}},
        {"one huge line", document(DocumentLang::JSON, "[\"" + QString(40000, u'x') + "\",1]"), {}},
        {"a line separator after the first screen",
         document(DocumentLang::JSON, lineSeparatorLate),
         {}},
        {"invalid JSON", document(DocumentLang::JSON, records(900) + ","), {}},
        {"invalid UTF-8 response body", mediaBody(records(900).toUtf8() + "\xFF"),
         QStringLiteral("not formatted: its bytes are not valid UTF-8")},
        {"empty", document(DocumentLang::JSON, QString()), {}},
        {"not JSON",
         document(DocumentLang::Text, QStringLiteral("plain line\n").repeated(5000)),
         {}},
    };
    TextViewOutputController viewer;
    showUncoloured(viewer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.payload);
        print(viewer, c.payload);
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPrinting(), 30000);
        const OutputTextStorage &storage = *viewer.textStorage();
        ASSERT_EQ(storage.printedBlocks().size(), 1u);
        const auto &block = storage.printedBlocks().front();
        const QString expected = rendering(*c.payload);
        // The block also spans the breaks between the pieces of a long line.
        ASSERT_EQ(block.length - qsizetype(storage.softBreaks(block.start, block.length).size()),
                  expected.size());
        EXPECT_TRUE(storage.text(block.start, block.length) == expected);
        expectNumberedLines(storage, block);
        // The run's first line, the header (and notices), the block and its closing break.
        const QString all = storage.text(0, storage.length());
        EXPECT_EQ(storage.text(block.start + block.length, 1), QStringLiteral("\n"));
        EXPECT_EQ(all.indexOf(QStringLiteral("This JSON is shown as received")) >= 0,
                  !c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            EXPECT_TRUE(all.contains(c.notice));
        }
    }
}

// The first screen of a long JSON body shows while its rendering is still being made, and can be
// searched and copied then; the rest follows under it, its lines numbered on.
TEST(FirstScreenTest, TheFirstScreenShowsBeforeTheRenderingIsDone)
{
    std::promise<void> open;
    const QString body = records(3000, QStringLiteral(" last"));
    auto payload = std::make_shared<GatedDocumentPayload>(
        Document(DocumentLang::JSON, body, StringEncoding::utf8), open.get_future().share());
    const QString expected = rendering(DocumentPayload(payload->data()));

    TextViewOutputController viewer;
    showUncoloured(viewer);
    print(viewer, payload);
    const OutputTextStorage &storage = *viewer.textStorage();
    QTRY_COMPARE(storage.printedBlocks().size(), 1u);
    const auto &block = storage.printedBlocks().front();
    // Known as a whole from its first lines on.
    EXPECT_EQ(block.length, expected.size());
    QTRY_VERIFY(storage.length() > block.start);
    EXPECT_TRUE(viewer.isPrinting());
    const int shown = storage.length() - block.start;
    EXPECT_LT(shown, expected.size() / 10) << "only the first screen is in";
    EXPECT_GT(shown, 1000);
    EXPECT_EQ(storage.text(block.start, shown), expected.left(shown));
    EXPECT_TRUE(storage.text(block.start, shown).endsWith(u'\n')) << "whole lines only";
    // What is shown can be searched; what is not in yet is not found.
    EXPECT_TRUE(viewer.findInText(QStringLiteral("\"user12\"")));
    EXPECT_EQ(viewer.textView()->textCursor().selectedText(), QStringLiteral("\"user12\""));
    EXPECT_FALSE(viewer.findInText(QStringLiteral("item 2999 last")));
    grabToScreens(&viewer, QStringLiteral("output-viewer-first-screen"));

    open.set_value();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPrinting(), 30000);
    ASSERT_EQ(storage.printedBlocks().size(), 1u);
    EXPECT_TRUE(storage.text(block.start, block.length) == expected);
    expectNumberedLines(storage, storage.printedBlocks().front());
    // The selection made while the rest came in still holds what it held.
    EXPECT_EQ(viewer.textView()->textCursor().selectedText(), QStringLiteral("\"user12\""));
    EXPECT_TRUE(viewer.findInText(QStringLiteral("item 2999 last")));
}

// Formatting a body of hundreds of megabytes takes seconds; the window goes on painting meanwhile,
// also where Qt's own pool, which its painting splits big fills over and waits for, has a single
// thread (a process on one core).
TEST(FirstScreenTest, TheWindowPaintsWhileARenderingIsStillBeingMade)
{
    struct OneThreadInQtsPool
    {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        OneThreadInQtsPool() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
        ~OneThreadInQtsPool() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
    } oneThread;
    std::promise<void> open;
    auto payload = std::make_shared<GatedDocumentPayload>(
        Document(DocumentLang::JSON, records(3000), StringEncoding::utf8),
        open.get_future().share());

    TextViewOutputController viewer;
    showUncoloured(viewer);
    print(viewer, payload);
    QTRY_VERIFY_WITH_TIMEOUT(payload->waiting.load(), waitTimeoutMs);
    const QImage shown = viewer.grab().toImage();
    EXPECT_FALSE(payload->gaveUp.load()) << "the paint waited for the rendering";
    EXPECT_TRUE(viewer.isPrinting());
    EXPECT_FALSE(shown.isNull());
    open.set_value();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPrinting(), waitTimeoutMs);
}
