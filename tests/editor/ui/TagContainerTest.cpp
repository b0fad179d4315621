// The completion row's kind tag: its letter and colour per kind, and the area it fills.

#include "tests/support/QtTry.h"

#include "editor/ui/TagContainer.h"
#include "platform/theme/NamedColors.h"

#include <QImage>

using namespace ulvo;

TEST(TagContainerTest, EachKindHasItsLetterAndColourAndFillsTheTagInsideItsMargin)
{
    struct Row
    {
        AutoCompleteEntryType type;
        char16_t letter;
        const char *color;
    };
    const Row rows[] = {
        {AutoCompleteEntryType::ulvoVariable, u'V', "systemBlue"},
        {AutoCompleteEntryType::javascript, u'S', "systemPink"},
        {AutoCompleteEntryType::ulvoEnvironment, u'E', "systemGreen"},
        {AutoCompleteEntryType::graphQL, u'G', "systemPink"},
        {AutoCompleteEntryType::javascriptVar, u'V', "systemBlue"},
        {AutoCompleteEntryType::any, u'V', "systemBlue"},
    };
    TagContainer tag;
    EXPECT_EQ(tag.type(), AutoCompleteEntryType::ulvoVariable);
    tag.resize(20, 30);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.color);
        tag.setType(row.type);
        EXPECT_EQ(TagContainer::letter(row.type), QChar(row.letter));
        const QColor fill = NamedColors::color(QString::fromLatin1(row.color));
        const QImage image = tag.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](qreal x, qreal y) {
            return image.pixelColor(int(x * ratio), int(y * ratio));
        };
        // Near the top and the bottom of a tag taller than wide, outside the letter.
        EXPECT_EQ(at(10, 4).rgb(), fill.rgb());
        EXPECT_EQ(at(10, 26).rgb(), fill.rgb());
        EXPECT_NE(at(10, 0.5).rgb(), fill.rgb()) << "the margin stays clear";
    }
}
