/*
 * Gives tests a running application whose documents come from real project files, and the steps to
 * print and preview them. openDocument builds a project, writes it to the temporary folder and
 * opens it through the delegate; the session it returns is what the static helpers work on. The
 * usual order is openDocument, run, waitForOutput, clickPreview, because the preview link is found
 * in the printed text. The fixture owns the folder and the delegate, and takes the application
 * down before the folder goes.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "base/AppSupport.h"
#include "documents/UlvoDocument.h"
#include "documents/UlvoDocumentFormat.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/PreviewController.h"
#include "output/viewer/TextViewOutputController.h"
#include "records/DocumentPayload.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ProjectSketch.h"
#include "tests/support/WaitTimeout.h"

#include <QAction>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ulvo::test {

// Pages whose colours show whether they are rendered: a beige page, a green square.
inline const QString kHtml = QStringLiteral(
    "<!DOCTYPE html><title>Page</title><body style=\"background: #f4f0e6\"><p>Hello preview</p>");
inline const QString kSvg =
    QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\">"
                   "<rect width=\"60\" height=\"60\" fill=\"#33aa77\"/></svg>");

// The application as it starts, with document windows opened from project files of one Document
// node printed by an Out node.
class PreviewedDocuments : public ::testing::Test
{
protected:
    // Launching opens one document by itself. Waiting for it keeps that document from arriving in
    // the middle of a test.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        delegate = std::make_unique<AppDelegate>(folder.filePath(QStringLiteral("examples")),
                                                 folder.filePath(QStringLiteral("snippets")));
        delegate->applicationDidFinishLaunching();
        QTRY_COMPARE(delegate->documents().size(), 1);
    }

    // The delegate goes first, with its documents. The cipher and the project lookup are static
    // and would outlast the test, so they are cleared once the application that used them is gone.
    void TearDown() override
    {
        delegate.reset();
        SecureValueCipher::install(nullptr);
        DocumentPayload::setCurrentProjectLookup({});
    }

    // Takes the name without its extension; a name used twice in one test replaces the earlier
    // file. Gives null, with a failure recorded, when the delegate opens no session.
    DocumentSession *openDocument(const QString &name, DocumentLang language, const QString &body)
    {
        ProjectSketch sketch;
        auto document = sketch.document(language, body, 38, 38);
        auto out = sketch.add<OutNode>(38, 38 + ProjectSketch::row);
        sketch.link(document, PortType::Document, out, PortType::AnyValue);
        const QString path = folder.filePath(name + QStringLiteral(".ulvo"));
        auto container = UlvoDocumentFormat::makeContainer(*sketch.project, false);
        EXPECT_TRUE(container);
        auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
        EXPECT_TRUE(bytes);
        // QSaveFile puts the bytes at the path only on commit, so the file must be committed
        // before it is opened. The chain stops at the first step that fails.
        QSaveFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes.value()) > 0 &&
                    file.commit());
        DocumentSession *session = delegate->openFile(path);
        EXPECT_TRUE(session);
        if (session) {
            session->window()->resize(1100, 700);
            session->window()->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(session->window(), waitTimeoutMs));
        }
        return session;
    }

    static TextViewOutputController &output(DocumentSession *session)
    {
        return *session->window()->containerController()->tabContainer()->outputController();
    }
    static QString outputText(DocumentSession *session)
    {
        return output(session).textView()->document()->toPlainText();
    }
    // Gives the id of the first Document node, or an empty string when the project has none.
    static QString documentNodeId(DocumentSession *session)
    {
        for (const auto &node : session->document().content()->nodes()) {
            if (node->nodeType() == NodeType::Document)
                return node->id();
        }
        return {};
    }
    static void run(DocumentSession *session)
    {
        session->window()->action(QStringLiteral("runButton"))->trigger();
    }
    // Printing can go on after the run has ended, hence three waits in this order: the run is
    // over, the node's id followed by a dot is in the text, and the printer is idle.
    static void waitForOutput(DocumentSession *session)
    {
        QTRY_VERIFY(!session->window()->containerController()->isRunning());
        QTRY_VERIFY(outputText(session).contains(documentNodeId(session) + u'.'));
        QTRY_VERIFY(!output(session).isPrinting());
    }
    // Clicks the block header's "preview" and answers the overlay that opens.
    static PreviewController *clickPreview(DocumentSession *session)
    {
        OutputTextView *view = output(session).textView();
        QTextCursor link = view->document()->find(QStringLiteral("\u2022 preview"));
        // Null when no such link is printed, so a test can also check that a block offers no
        // preview.
        if (link.isNull())
            return nullptr;
        // The match ends after "preview"; three characters back lies between "v" and "i", well
        // inside the link. Setting the position also drops the selection.
        link.setPosition(link.selectionEnd() - 3);
        // cursorRect is in the viewport's coordinates, so the click goes to the viewport and not
        // to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(link).center());
        // QTRY_VERIFY leaves its function with a plain return, which a function returning a
        // pointer cannot have, so it sits in a lambda. After a timeout the line below gives null.
        [&] { QTRY_VERIFY(output(session).previewController()); }();
        return output(session).previewController();
    }
    // Empty when the project has no temporary directory to give.
    static QString projectFolder(DocumentSession *session)
    {
        return AppSupport::projectTemporaryDirectory(session->document().content()->id())
            .value_or(QString());
    }

    // Declared before the delegate, so it is destroyed after it.
    QTemporaryDir folder;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace ulvo::test
