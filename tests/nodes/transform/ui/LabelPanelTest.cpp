// The Label panel: the note's editor without a node section, every keystroke stored as the
// canvas needs it, and links in the note followed as links of outside text.
#include "TransformPanelTestSupport.h"

#include "tests/nodes/request/ui/PanelTestSupport.h"
#include "tests/support/ScreenGrab.h"

#include "canvas/NoteNodeView.h"
#include "graph/Notifications.h"
#include "nodes/transform/LabelNode.h"
#include "nodes/transform/ui/LabelNodeProperties.h"
#include "records/GlobalSettings.h"

#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Takes the URLs the desktop would be asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The test compares this whole list, so an extra, missing or reordered open shows up as a
    // failure.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by the string "open" passed to setUrlHandler, so renaming
    // it or changing its QUrl parameter still compiles but breaks the hookup at run time.
    void open(const QUrl &url) { opened.append(url); }
};

// Call show(node) before label(), editor() or clickAt(): label() is a cast of the current panel
// and gives null while no Label panel is there, and the other two go through it unchecked.
class LabelPanelTest : public TransformPanelTest
{
protected:
    void SetUp() override { node = add<LabelNode>(NodeType::Label); }
    LabelNodeProperties *label() const { return dynamic_cast<LabelNodeProperties *>(panel.get()); }
    AutoHeightEditorView *editor() const { return label()->editor(); }
    // Reads the note back from the node's property, not from the editor, so a check on it sees
    // what was really stored.
    Document note() const { return node->noteProperty()->value().note; }
    // Turns a character offset into a real mouse click. A cursor placed there gives its rectangle
    // in viewport coordinates, which is why the click goes to the viewport and not to the editor.
    // A line break counts as one character, so offsets found in the note's text can be passed in
    // unchanged.
    void clickAt(int position)
    {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(position);
        QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {},
                          editor()->cursorRect(cursor).center());
    }

    std::shared_ptr<LabelNode> node;
};

} // namespace

TEST_F(LabelPanelTest, EveryKeystrokeReplacesTheNoteAndTellsTheCanvas)
{
    LabelNodePropertyWrapper stored = node->noteProperty()->value();
    // JSON and CRLF are chosen because typing must replace them with Text and LF; the width below
    // is outside the note and must come through as 240.
    stored.note = Document(DocumentLang::JSON, QStringLiteral("label"), StringEncoding::utf8);
    stored.note.lineEnding = DocumentLineEnding::CRLF;
    stored.width = 240;
    node->noteProperty()->setValue(stored);
    CountingObserver canvas;
    // Observing starts after the seed value is set, so that write is not among the calls counted
    // later.
    node->noteProperty()->addObserver(&canvas);
    // The note as the canvas draws it.
    std::unique_ptr<NodeView> drawn(NodeView::make(node, QPointF(40, 40)));
    // The factory returns the base type; the cast both proves that a Label node is drawn by a
    // NoteNodeView and gives access to its text. The unique_ptr above keeps ownership.
    auto *noteView = dynamic_cast<NoteNodeView *>(drawn.get());
    ASSERT_TRUE(noteView);

    show(node);
    ASSERT_TRUE(label());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Note"));
    EXPECT_EQ(editor()->text(), QStringLiteral("label"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("nodeSection")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("nodeLabelField")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("enabledCheckbox")));
    QTRY_VERIFY(label()->toolbar()->isVisible());
    bool barSaysLabel = false;
    for (auto *text : label()->toolbar()->findChildren<QLabel *>())
        barSaysLabel = barSaysLabel || text->text() == QStringLiteral("LABEL");
    EXPECT_TRUE(barSaysLabel);
    EXPECT_EQ(canvas.calls, 0) << "showing the note writes nothing";

    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    editor()->setFocus();
    // Moves to the end of the text so that "!" lands after "label". It changes no text, so it must
    // not add to the two writes expected below.
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor(), Qt::Key_Exclam);
    // Waiting here, before the next key, shows that the first keystroke reaches the canvas by
    // itself and is not merged with the second.
    QTRY_COMPARE(noteView->text(), QStringLiteral("label!"));
    QTest::keyClick(editor(), Qt::Key_Question);
    QTRY_COMPARE(noteView->text(), QStringLiteral("label!?"));
    EXPECT_EQ(canvas.calls, 2);
    EXPECT_EQ(edited.count(), 2);
    const LabelNodePropertyWrapper after = node->noteProperty()->value();
    EXPECT_EQ(after.note.body, QStringLiteral("label!?"));
    EXPECT_EQ(after.note.language, DocumentLang::Text);
    EXPECT_EQ(after.note.lineEnding, DocumentLineEnding::LF);
    EXPECT_EQ(after.note.encoding, StringEncoding::utf8);
    // "label" has 5 characters and two were typed after it, so the last edit ends at 5 + 2 = 7.
    EXPECT_EQ(after.note.lastEditPosition, 7);
    EXPECT_EQ(after.width, 240);
    grabToScreens(panel.get(), QStringLiteral("label-panel"));

    // Hiding writes nothing more: each change is already stored.
    panel->hide();
    EXPECT_EQ(canvas.calls, 2);
    // The observer is a local of this test while the node belongs to the fixture, so it has to be
    // detached before it goes out of scope.
    node->noteProperty()->removeObserver(&canvas);
}

TEST_F(LabelPanelTest, TheNoteFollowsTheFontSizeAndGrowsWithIt)
{
    // Stores the size before emitting the signal, so a listener that reads the option in response
    // finds the new value.
    const auto announceFontSize = [](const char *size) {
        GlobalSettings::shared().options()->setString(QString::fromLatin1(size),
                                                      globaloptions::kFontSize);
        emit Notifications::shared().globalSettingChanged(globaloptions::kFontSize);
    };
    // Fixes the starting size before the panel is built, whatever an earlier test left in the
    // shared settings.
    announceFontSize("Medium");
    LabelNodePropertyWrapper stored = node->noteProperty()->value();
    // Taller than the note's least height at every size.
    QStringList lines;
    for (int line = 1; line <= 24; ++line)
        lines << QStringLiteral("line %1").arg(line);
    stored.note.body = lines.join(u'\n');
    node->noteProperty()->setValue(stored);
    show(node);
    ASSERT_TRUE(label());
    QTRY_VERIFY(editor()->isVisible());
    EXPECT_EQ(editor()->font().pointSizeF(), 12);
    const int mediumHeight = editor()->height();

    announceFontSize("Largest");
    // The font is checked without waiting, so it must change while the signal is being emitted.
    // The height is polled, since layout may settle later.
    EXPECT_EQ(editor()->font().pointSizeF(), 16);
    QTRY_VERIFY(editor()->height() > mediumHeight);
    grabToScreens(panel.get(), QStringLiteral("label-panel-largest"));

    announceFontSize("Small");
    EXPECT_EQ(editor()->font().pointSizeF(), 10);
    // Compared with the Medium height, not the Largest one, so shrinking only part of the way back
    // is not enough.
    QTRY_VERIFY(editor()->height() < mediumHeight);
    announceFontSize("Medium");
}

TEST_F(LabelPanelTest, NoteLinksFollowTheLinkPolicyForOutsideText)
{
    const QString text = QStringLiteral("web https://example.com/a, mail mailto:me@example.com\n"
                                        "local file:///etc/passwd odd javascript:alert(1)\n"
                                        "doc ulvo://docs/index/nodes/label plain words");
    LabelNodePropertyWrapper stored = node->noteProperty()->value();
    stored.note.body = text;
    node->noteProperty()->setValue(stored);
    show(node);
    QSignalSpy documentation(panel.get(), &InspectableController::documentationRequested);

    UrlCatcher catcher;
    // The schemes that must stay closed are caught too: if the panel did open one, it would land
    // in the list and fail the test instead of reaching the desktop.
    for (const char *scheme : {"https", "mailto", "file", "javascript"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    // Fragments from inside a link keep the click away from its edges.
    const auto at = [&](const char *inside) { return int(text.indexOf(QLatin1String(inside))); };
    clickAt(at("example.com/a"));
    clickAt(at("me@"));
    clickAt(at("etc/passwd"));
    clickAt(at("alert"));
    clickAt(at("docs/index"));
    clickAt(at("plain"));
    // The registration is process-wide and points to a local object, so it is undone first, ahead
    // of the ASSERT below that could leave the test early.
    for (const char *scheme : {"https", "mailto", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    // Of the six clicks, two open a URL, one asks for documentation and three do nothing. The
    // comma after the web address is not part of the link.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a")),
                                           QUrl(QStringLiteral("mailto:me@example.com"))}));
    ASSERT_EQ(documentation.count(), 1);
    EXPECT_EQ(documentation.first().first().toString(), QStringLiteral("/index/nodes/label"));
    EXPECT_EQ(note().body, text) << "clicking edits nothing";
}

#include "LabelPanelTest.moc"
