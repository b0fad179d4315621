#pragma once

#include "nodes/data/DataNodeKinds.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "output/docs/DocResources.h"
#include "output/docs/Documentable.h"
#include "transfer/ClientNode.h"

#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <mutex>

namespace ulvo::test {

inline QString resourcesFolder(const QString &name)
{
    return QStringLiteral(ULVO_RESOURCES_DIR "/") + name;
}

// The shipped pages and examples of the source tree, and every node kind the application
// registers at start-up.
inline void useBundledDocs()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        registerTransformNodeKinds();
        registerDataNodeKinds();
        registerRequestNodeKinds();
        ClientNode::registerKind();
    });
    DocResources::setFolders(resourcesFolder(QStringLiteral("doc")),
                             resourcesFolder(QStringLiteral("examples")));
}

inline QString renderedText(const Documentable &page)
{
    return page.render().document->toPlainText();
}

// Every link target in the document, in text order (table cells included).
inline QStringList linkTargets(const QTextDocument &document)
{
    QStringList targets;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty() &&
                (targets.isEmpty() || targets.last() != format.anchorHref()))
                targets << format.anchorHref();
        }
    }
    return targets;
}

// Clicks the first character of the link to `target` in the view with the mouse; false when the
// page shows no such link.
inline bool clickLink(QTextBrowser *view, const QString &target)
{
    QTextDocument *document = view->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != target)
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position() + 1);
            view->ensureCursorVisible();
            view->setTextCursor(cursor);
            view->ensureCursorVisible();
            const QRect rect = view->cursorRect(cursor);
            const QPoint point(rect.left() - 2, rect.center().y());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
            return true;
        }
    }
    ADD_FAILURE() << "links shown: " << linkTargets(*document).join(u' ').toStdString();
    return false;
}

} // namespace ulvo::test
