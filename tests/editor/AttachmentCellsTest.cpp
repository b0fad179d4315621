#include "editor/ImageTextAttachmentCell.h"
#include "editor/LineAttachment.h"
#include "editor/LineBreakOffsets.h"
#include "editor/MethodStatusAttachment.h"
#include "records/AttachementOption.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace ulvo;

namespace {

TEST(LineAttachment, RunsFromTwentyPointsInToTheRightEdge)
{
    EXPECT_EQ(LineAttachment::frame(600), QRectF(20, 0, 580, 1));
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setTextWidth(600);
    LineAttachment::registerWith(&document);
    QTextCursor cursor(&document);
    LineAttachment::insert(cursor);
    EXPECT_EQ(document.characterAt(0), QChar::ObjectReplacementCharacter);
    EXPECT_EQ(textContainerWidth(&document), 600);
}

TEST(ImageTextAttachmentCell, ScalesToFitThreeHundredPoints)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto saved = [&](QSize size, const char *name) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    EXPECT_EQ(ImageTextAttachmentCell::shownSize(saved({1000, 200}, "wide.png")), QSize(300, 60));
    EXPECT_EQ(ImageTextAttachmentCell::shownSize(saved({300, 300}, "square.png")), QSize(300, 300));
    EXPECT_EQ(ImageTextAttachmentCell::shownSize(saved({250, 250}, "small.png")), QSize(250, 250));
    EXPECT_EQ(ImageTextAttachmentCell::shownSize(folder.filePath(QStringLiteral("none.png"))),
              QSize());
}

TEST(MethodStatusAttachment, BadgeOfTheMethodInItsColour)
{
    const QSizeF badge = MethodStatusAttachment::badgeSize(QvHttpMethod::Delete, 16);
    EXPECT_LE(badge.height(), 14) << "measured within the line height less 2";
    EXPECT_GT(badge.width(), 6);
    EXPECT_LE(badge.width(), 46);
    EXPECT_GT(MethodStatusAttachment::badgeSize(QvHttpMethod::Custom, 16).width(), badge.width())
        << "CUST is longer than DEL";
    EXPECT_EQ(MethodStatusAttachment::badgeTextAttributes().font.weight(), QFont::Black);

    QTextDocument document;
    document.setDocumentMargin(0);
    MethodStatusAttachment::registerWith(&document);
    QTextCursor cursor(&document);
    MethodStatusAttachment::insert(cursor, QvHttpMethod::Delete);
    cursor.insertText(QStringLiteral(" https://example.org/"));
    QImage image(400, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    // The badge's edge, away from its label: the method's colour.
    const QRectF size(QPointF(0, 0),
                      document.documentLayout()->blockBoundingRect(document.firstBlock()).size());
    EXPECT_EQ(image.pixelColor(2, int(size.height() / 2)), QColor(0xF9, 0x3E, 0x3E));
}

TEST(AttachementOption, LinkIdsAndOptions)
{
    EXPECT_EQ(attachmentLinkIdFromRawValue(5), AttachmentLinkId::openFile);
    EXPECT_EQ(attachmentLinkIdFromRawValue(6), std::nullopt);
    const AttachementOption open = AttachementOption::openFile(QStringLiteral("/tmp/a.dat"));
    EXPECT_EQ(open.title, QStringLiteral("Open file"));
    EXPECT_EQ(open.type, AttachmentOptionType::openFile);
    EXPECT_EQ(open.object.toString(), QStringLiteral("/tmp/a.dat"));
    const AttachementOption locate = AttachementOption::locate(QStringLiteral("abc123"));
    EXPECT_EQ(locate.id, AttachmentLinkId::locate);
    EXPECT_TRUE(locate.title.isEmpty());
}

struct OffsetCase
{
    const char *name;
    const char *body;
    qsizetype bodyOffset;
    qsizetype editorOffset;
};

class LineBreaks : public testing::TestWithParam<OffsetCase>
{
};

TEST_P(LineBreaks, MapStoredOffsetsToTheEditorAndBack)
{
    const OffsetCase &c = GetParam();
    const QString body = QString::fromLatin1(c.body);
    EXPECT_EQ(LineBreakOffsets::toEditor(body, c.bodyOffset), c.editorOffset);
    const QString editor = normalizeLineBreaks(body, DocumentLineEnding::LF);
    const qsizetype back =
        LineBreakOffsets::toBody(editor, c.editorOffset, DocumentLineEnding::CRLF);
    EXPECT_EQ(normalizeLineBreaks(body, DocumentLineEnding::CRLF).mid(back, 1),
              editor.mid(c.editorOffset, 1).replace(u'\n', u'\r'));
}

INSTANTIATE_TEST_SUITE_P(Offsets, LineBreaks,
                         testing::Values(OffsetCase{"BeforeAnyBreak", "ab\r\ncd", 1, 1},
                                         OffsetCase{"AfterACrLf", "ab\r\ncd", 5, 4},
                                         OffsetCase{"InsideACrLf", "ab\r\ncd", 3, 2},
                                         OffsetCase{"AtTheEnd", "a\r\nb\r\n", 6, 4},
                                         OffsetCase{"LoneCarriageReturns", "a\rb\rc", 4, 4},
                                         OffsetCase{"PastTheEnd", "ab", 9, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
