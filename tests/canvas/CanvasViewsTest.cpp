// A stored project on the canvas: node views where their origins say, ports laid out, links
// between them, and the Request and Label views.

#include "CanvasFixture.h"

#include "base/JsonText.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeGroup.h"
#include "canvas/NoteNodeView.h"
#include "canvas/RequestNodeView.h"
#include "documents/ProjectFileEntry.h"
#include "graph/TypedProperties.h"
#include "nodes/transform/LabelNode.h"
#include "tests/support/ScreenGrab.h"

#include <QFontMetricsF>
#include <QScrollBar>

#include <thread>

using namespace ulvo;
using namespace ulvo::test;

using CanvasViewsTest = CanvasFixture;

TEST_F(CanvasViewsTest, AStoredProjectShowsEveryNodePortAndLinkWhereTheFileSays)
{
    auto request = addNode(NodeType::Request, {60, 40}, QStringLiteral("req001"));
    auto client = addNode(NodeType::Client, {60, 190}, QStringLiteral("cli001"));
    auto out = addNode(NodeType::Print, {300, 340}, QStringLiteral("out001"));
    addNode(NodeType::Hash, {420, 40}, QStringLiteral("hash01"));
    addLink(request->port(PortType::Request, PD::output),
            client->port(PortType::Request, PD::input));
    addLink(client->port(PortType::Payload, PD::output), out->port(PortType::AnyValue, PD::input));
    // Through the stored form, as a document opens.
    const auto stored = parseJson(*encodeNodeGroup(*project));
    project = makeProject(ProjectFileEntry::fromJson(*stored).value());
    project->node(QStringLiteral("hash01"))->ports().first()->setHidden(true);
    open();

    ASSERT_EQ(canvas()->nodes().size(), 4);
    ASSERT_EQ(canvas()->links().size(), 2);
    EXPECT_EQ(view(QStringLiteral("cli001"))->frameOrigin(), QPointF(60, 190));
    EXPECT_EQ(view(QStringLiteral("out001"))->frameOrigin(), QPointF(300, 340));

    // Two visible inputs and two outputs, laid out before anything is drawn.
    NodeView *clientView = view(QStringLiteral("cli001"));
    ASSERT_EQ(clientView->inlets().size(), 2);
    EXPECT_EQ(*clientView->inlets()[0]->frame(), QRectF(18, 2, 16, 16));
    EXPECT_EQ(*clientView->inlets()[1]->frame(), QRectF(56, 2, 16, 16));
    EXPECT_EQ(*clientView->outlets()[1]->frame(), QRectF(56, 38, 16, 16));
    EXPECT_EQ(clientView->minimumPortWidth(), 70);
    // A hidden port gets no view and leaves no gap.
    EXPECT_EQ(view(QStringLiteral("hash01"))->inlets().size(), 0);

    for (LinkView *link : canvas()->links())
        EXPECT_TRUE(link->curve().has_value());
    // The link from the request ends on the client's first input.
    const LinkCurve curve = *canvas()->links().first()->curve();
    EXPECT_EQ(curve.start, QPointF(60 + 26, 190 + 10));

    // 120 points past the furthest node, or past the visible area.
    const QSizeF size = canvas()->requiredSize();
    EXPECT_GE(size.width(), controller->scroller()->viewport()->width() + 120);
    EXPECT_EQ(canvas()->sceneRect().size(), size);

    grabToScreens(controller.get(), QStringLiteral("canvas-small-project"));

    // The scrollers lie over the canvas's edges, taking no room from it, and scroll it.
    QScrollBar *vertical = controller->scroller()->overlayScroller(Qt::Vertical);
    QTRY_VERIFY(vertical->isVisible());
    EXPECT_EQ(viewport()->size(), controller->scroller()->size());
    QTest::mouseClick(vertical, Qt::LeftButton, {}, QPoint(7, vertical->height() - 20));
    QTRY_VERIFY(controller->scroller()->verticalScrollBar()->value() > 0);
}

TEST_F(CanvasViewsTest, LabelsFollowTheNodeAndWidthFollowsTheLabel)
{
    auto node = addNode(NodeType::Document, {40, 40}, QStringLiteral("doc001"));
    open();
    NodeView *nodeView = view(QStringLiteral("doc001"));
    EXPECT_EQ(nodeView->labelText(), QStringLiteral("document"));
    const double narrow = nodeView->frameSize().width();

    auto label = node->property<StringProperty>(QStringLiteral("node.label"));
    label->setValue(QStringLiteral("A much longer label for this document node"));
    EXPECT_EQ(nodeView->labelText(), QStringLiteral("A much longer label for this document node"));
    EXPECT_GT(nodeView->frameSize().width(), narrow);
    label->setValue(QString(200, QLatin1Char('x')));
    EXPECT_EQ(nodeView->frameSize().width(), 400) << "never wider than 400";
    label->setValue(QStringLiteral("   "));
    EXPECT_EQ(nodeView->labelText(), QStringLiteral("document")) << "a blank label shows the kind";
}

// A label too long for the widest node is drawn elided, and a new label of the same width is
// drawn in its place, not the elided text of the one before.
TEST_F(CanvasViewsTest, AnElidedLabelIsDrawnAnewForEveryLabel)
{
    auto node = addNode(NodeType::Document, {40, 40}, QStringLiteral("doc001"));
    open();
    NodeView *nodeView = view(QStringLiteral("doc001"));
    auto label = node->property<StringProperty>(QStringLiteral("node.label"));
    const QRect body = controller->scroller()->mapFromScene(nodeView->frame()).boundingRect();
    const auto drawn = [&] { return viewport()->grab().toImage().copy(body); };

    label->setValue(QString(200, QLatin1Char('x')));
    ASSERT_EQ(nodeView->frameSize().width(), 400);
    const QImage xs = drawn();
    label->setValue(QString(200, QLatin1Char('o')));
    ASSERT_EQ(nodeView->frameSize().width(), 400);
    EXPECT_NE(drawn(), xs);
    label->setValue(QString(200, QLatin1Char('x')));
    EXPECT_EQ(drawn(), xs);
}

TEST_F(CanvasViewsTest, PropertyChangesOnARunThreadReachTheViewOnTheMainThread)
{
    auto node = addNode(NodeType::Document, {40, 40}, QStringLiteral("doc001"));
    open();
    auto label = node->property<StringProperty>(QStringLiteral("node.label"));
    std::thread writer([&] { label->setValue(QStringLiteral("written by a run")); });
    writer.join();
    QTRY_COMPARE(view(QStringLiteral("doc001"))->labelText(), QStringLiteral("written by a run"));
}

TEST_F(CanvasViewsTest, RequestViewShowsItsMethodBadgeAndTitle)
{
    auto request = addNode(NodeType::Request, {40, 40}, QStringLiteral("req001"));
    auto record = request->record(QStringLiteral("requestnode.property"));
    record->setRecord({{"url", "  https://example.org/items \n"}, {"method", 4}});
    open();
    auto *requestView = dynamic_cast<RequestNodeView *>(view(QStringLiteral("req001")));
    ASSERT_TRUE(requestView);
    EXPECT_EQ(requestView->badge().shortLabel, QStringLiteral("DEL"));
    EXPECT_EQ(requestView->badge().color, QColor(0xF93E3E));
    EXPECT_EQ(requestView->labelText(), QStringLiteral("https://example.org/items"));

    // The title follows every change; the badge only when the request asks for it.
    record->setRecord({{"url", "https://example.org"}, {"method", 1}});
    EXPECT_EQ(requestView->labelText(), QStringLiteral("https://example.org"));
    EXPECT_EQ(requestView->badge().shortLabel, QStringLiteral("DEL"));
    record->redrawMethod = true;
    record->setRecord({{"url", "https://example.org"}, {"method", 1}});
    record->redrawMethod = false;
    EXPECT_EQ(requestView->badge().shortLabel, QStringLiteral("POST"));

    request->property<StringProperty>(QStringLiteral("node.label"))
        ->setValue(QStringLiteral("Login"));
    EXPECT_EQ(requestView->labelText(), QStringLiteral("Login"));
    request->property<BooleanProperty>(QStringLiteral("node.enabled"))->setValue(false);
    EXPECT_FALSE(requestView->badgeEnabled()) << "a disabled request shows a black badge";

    record->setRecord({{"url", "   "}, {"method", 0}});
    request->property<StringProperty>(QStringLiteral("node.label"))->setValue(QString());
    EXPECT_EQ(requestView->labelText(), QStringLiteral("request"));

    // Every short label fits its badge, whatever the screen's resolution.
    const QFontMetricsF badge(RequestNodeView::badgeFont());
    for (const char *label : {"GET", "POST", "PUT", "PAT", "DEL", "COPY", "ULNK", "PROP", "CUST"}) {
        const QString text = QString::fromLatin1(label);
        EXPECT_LE(badge.horizontalAdvance(text), nodemetrics::badgeWidth - 2) << label;
        EXPECT_LE(badge.tightBoundingRect(text).height(), nodemetrics::badgeHeight - 4) << label;
    }
}

TEST_F(CanvasViewsTest, NotesShowTheirTextAndResizeWithinTheirBounds)
{
    auto note = addNode(NodeType::Label, {40, 40}, QStringLiteral("note01"));
    auto record = note->record(QStringLiteral("labelnode.property"));
    record->setRecord({{"note", {{"body", "word\n\n  "}}}, {"width", 150}, {"height", 80}});
    open();
    auto *noteView = dynamic_cast<NoteNodeView *>(view(QStringLiteral("note01")));
    ASSERT_TRUE(noteView);
    EXPECT_EQ(noteView->text(), QStringLiteral("word"));
    EXPECT_EQ(noteView->frameSize(), QSizeF(150, 80));
    EXPECT_TRUE(noteView->inlets().isEmpty());

    noteView->resize(30, 20);
    EXPECT_EQ(noteView->frameSize(), QSizeF(180, 100));
    EXPECT_EQ(record->record()["width"].get<double>(), 180);
    EXPECT_EQ(record->record()["height"].get<double>(), 100);

    noteView->resize(1000, 1000);
    EXPECT_EQ(noteView->frameSize(), QSizeF(700, 600)) << "shown within its bounds";
    EXPECT_EQ(record->record()["width"].get<double>(), 1180) << "stored as dragged";
    noteView->resize(-2000, -2000);
    EXPECT_EQ(noteView->frameSize(), QSizeF(100, 56));

    noteView->setFrameOrigin(QPointF(4, 40));
    noteView->resize(1, 1);
    EXPECT_EQ(noteView->frameOrigin(), QPointF(10, 40));

    // The handle appears with the selection and a drag on it resizes the note.
    click(noteView->frame().center());
    EXPECT_TRUE(noteView->selected());
    QTRY_COMPARE(noteView->dragHandle()->opacity(), 1.0);
    const QPointF handle = noteView->frameOrigin() + noteView->dragHandle()->pos() + QPointF(6, 6);
    const QSizeF before = noteView->frameSize();
    drag(handle, handle + QPointF(30, 20));
    EXPECT_EQ(noteView->frameSize(), before + QSizeF(30, 20));

    grabToScreens(controller.get(), QStringLiteral("canvas-note"));
}

// The Label kind itself, not a stand-in: the canvas reads its note and writes the size back
// through the kind's own record, which must keep the note whole.
TEST_F(CanvasViewsTest, ALabelNodesNoteIsShownAndResizedOnTheCanvas)
{
    auto label = Node::make<LabelNode>();
    label->setId(QStringLiteral("label1"));
    label->setCanvasOrigin({40, 40});
    LabelNodePropertyWrapper wrapper = label->noteProperty()->value();
    wrapper.note.body = QStringLiteral("Sign in first,\nthen fetch the token.\n\n");
    label->noteProperty()->setValue(wrapper);
    project->insert(label);
    open();

    auto *noteView = dynamic_cast<NoteNodeView *>(view(QStringLiteral("label1")));
    ASSERT_TRUE(noteView);
    EXPECT_EQ(noteView->text(), QStringLiteral("Sign in first,\nthen fetch the token."));
    // Stored at the size of a new label, shown as large as its two lines need.
    const QSizeF shown = noteView->frameSize();
    EXPECT_GT(shown.width(), 100);
    EXPECT_GT(shown.height(), 56);
    EXPECT_EQ(label->noteProperty()->value().width, 100) << "showing it stores nothing";

    click(noteView->frame().center());
    QTRY_COMPARE(noteView->dragHandle()->opacity(), 1.0);
    const QPointF handle = noteView->frameOrigin() + noteView->dragHandle()->pos() + QPointF(6, 6);
    drag(handle, handle + QPointF(120, 40));
    const LabelNodePropertyWrapper resized = label->noteProperty()->value();
    EXPECT_EQ(resized.width, shown.width() + 120);
    EXPECT_EQ(resized.height, shown.height() + 40);
    EXPECT_EQ(resized.note, wrapper.note) << "writing the size keeps the note";
    EXPECT_EQ(noteView->frameSize(), shown + QSizeF(120, 40));

    // The note edited elsewhere (the inspector, or a run) shows on the canvas.
    std::thread([label] {
        LabelNodePropertyWrapper edited = label->noteProperty()->value();
        edited.note.body = QStringLiteral("Token expires after an hour  ");
        label->noteProperty()->setValue(edited);
    }).join();
    QTRY_COMPARE(noteView->text(), QStringLiteral("Token expires after an hour"));
    EXPECT_EQ(noteView->frameSize(), shown + QSizeF(120, 40));

    grabToScreens(controller.get(), QStringLiteral("canvas-label-node"));
}

// A note shows all of its text: a new label that is given a long note grows to hold it, and a
// very long one stops at the largest size a note has.
TEST_F(CanvasViewsTest, ANoteIsShownWholeNotCutToItsFirstWords)
{
    auto note = addNode(NodeType::Label, {40, 40}, QStringLiteral("note01"));
    auto record = note->record(QStringLiteral("labelnode.property"));
    const QString text = QStringLiteral(
        "Note:\nset the token in the Auth node before you run, and clear it before you share "
        "the project.\n\nThanks.");
    record->setRecord({{"note", {{"body", text.toStdString()}}}, {"width", 100}, {"height", 56}});
    open();
    auto *noteView = dynamic_cast<NoteNodeView *>(view(QStringLiteral("note01")));
    ASSERT_TRUE(noteView);
    const QSizeF size = noteView->frameSize();
    const QRectF needed =
        QFontMetricsF(NoteNodeView::textFont())
            .boundingRect(QRectF(0, 0, size.width() - 20, 10000), Qt::TextWordWrap, text);
    EXPECT_LE(needed.height(), size.height() - 40)
        << "every line of the note fits, line breaks too";
    EXPECT_LE(size.width(), 340) << "wrapped rather than one long line";
    grabToScreens(controller.get(), QStringLiteral("canvas-long-note"));

    record->setRecord({{"note", {{"body", QString(5000, QLatin1Char('x')).toStdString()}}},
                       {"width", 100},
                       {"height", 56}});
    EXPECT_EQ(noteView->frameSize().height(), 600) << "never higher than a note can be";
    EXPECT_LE(noteView->frameSize().width(), 341) << "wrapped, not widened past its grown width";
}

// A link far longer than the view: with neither end in sight the view still draws it, over the
// node views it crosses, in the selection colour once clicked, and not at all once it is deleted.
TEST_F(CanvasViewsTest, ALongLinkIsDrawnWhereverItRunsUntilItGoes)
{
    auto top = addNode(NodeType::Hash, {40, 40}, QStringLiteral("top001"));
    auto bottom = addNode(NodeType::Hash, {40, 2400}, QStringLiteral("bot001"));
    addNode(NodeType::Hash, {20, 1200}, QStringLiteral("mid001"));
    addLink(top->output(), bottom->input());
    open();
    const LinkCurve curve = *canvas()->links().first()->curve();
    ASSERT_EQ(curve.start.x(), curve.end.x()) << "a straight line down";
    const double x = curve.start.x();
    controller->scroller()->centerOn(QPointF(x, 1250));
    const QPointF onCanvas(x, 1400);
    const QPointF onNode(x, 1230);
    ASSERT_TRUE(view(QStringLiteral("mid001"))->frame().contains(onNode));
    ASSERT_TRUE(viewport()->rect().contains(at(onCanvas)));
    auto colourAt = [this](const QPointF &point) {
        return viewport()->grab().toImage().pixelColor(at(point));
    };
    const LinkColors &colours = canvas()->linkContainer().colors();
    EXPECT_EQ(colourAt(onCanvas), colours.enabledLine);
    EXPECT_EQ(colourAt(onNode), colours.enabledLine) << "links lie over node views";
    grabToScreens(controller.get(), QStringLiteral("canvas-long-link"));

    click(onCanvas);
    ASSERT_EQ(canvas()->selected().size(), 1);
    EXPECT_EQ(colourAt(onCanvas), colours.enabledAndSelectedLine);
    QTest::keyClick(viewport(), Qt::Key_Delete);
    ASSERT_TRUE(canvas()->links().isEmpty());
    EXPECT_NE(colourAt(onCanvas), colours.enabledAndSelectedLine);
    EXPECT_NE(colourAt(onCanvas), colours.enabledLine);
    undo.undo();
    EXPECT_EQ(colourAt(onCanvas), colours.enabledLine);
}
