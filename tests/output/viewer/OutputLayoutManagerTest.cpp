/*
 * Packs 2000 short lines into a few paragraphs, then resizes the view and enlarges its font to
 * check that the line count and scroll range survive each new layout.
 */
#include "output/viewer/OutputLayoutManager.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/OutputTextView.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTextDocument>

using namespace ulvo;

TEST(OutputLayoutManagerTest, PackedParagraphsKeepTheirLineCountWhenTheTextIsLaidOutAnew)
{
    OutputTextStorage storage;
    OutputTextView view(&storage);
    view.resize(400, 300);
    view.show();
    QString body;
    for (int i = 0; i < 2000; ++i)
        body += QStringLiteral("line %1\n").arg(i);
    OutputTextStorage::PendingAppend pending{AttributedText(body), 0, body.size()};
    pending.packLines = true;
    while (!storage.appendSlice(pending, 1 << 20)) {
    }
    // Shows that packing took place: with one paragraph per line, the counts below would hold
    // without testing it.
    ASSERT_LT(storage.document()->blockCount(), 100);

    const auto counted = [&] { return storage.document()->lineCount(); };
    // A lower bound, since wrapping or the text's final newline can add lines to the 2000.
    EXPECT_GE(counted(), 2000);
    // A new width, and a new font, lay every paragraph out anew.
    view.resize(500, 300);
    EXPECT_GE(counted(), 2000);
    QFont font = view.font();
    font.setPointSize(font.pointSize() + 3);
    view.setFont(font);
    EXPECT_GE(counted(), 2000);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 1500);
}
