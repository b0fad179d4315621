#pragma once

#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/KeyPromptDialog.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "documents/UlvoDocumentFormat.h"
// The controller's inline accessors need its views complete.
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "graph/Node.h"
#include "panels/InspectableController.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ulvo::test {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The project record a file holds, as stored JSON: what must survive closing and reopening.
inline std::string storedProject(const QString &path, const std::optional<QString> &secret = {})
{
    auto container = UlvoDocumentFormat::decodeContainer(readFile(path), secret);
    if (!container || !container.value().data)
        return {};
    auto json = container.value().toJson();
    return json ? json.value()["data"].dump() : std::string();
}

// Answers the next modal dialog, once it is up, with `answer`.
inline void whenModal(std::function<void(QWidget *)> answer)
{
    QTimer::singleShot(0, qApp, [answer] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        answer(QApplication::activeModalWidget());
    });
}

// Types `key` into the key prompt and confirms it.
inline void typeKey(QWidget *modal, const QString &key, bool saveInKeychain)
{
    auto *prompt = qobject_cast<KeyPromptDialog *>(modal);
    ASSERT_TRUE(prompt);
    prompt->saveInKeychain()->setChecked(saveInKeychain);
    QTest::keyClicks(prompt->keyField(), key);
    QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
}

// Shows `node` in the inspector of the session's active window, as selecting it does, and gives
// the full editor of its panel named `editorName` once it is on screen (null when it never is).
inline ManagedEditorController *inspectedEditor(DocumentSession &session,
                                                const std::shared_ptr<Node> &node,
                                                const QString &editorName)
{
    MainWindowController *window = session.window();
    window->activateWindow();
    [&] { QTRY_VERIFY(window->isActiveWindow()); }();
    TabContainerController *tabs = window->containerController()->tabContainer();
    tabs->inspect(node);
    ManagedEditorController *editor = nullptr;
    [&] {
        QTRY_VERIFY(
            tabs->currentPanel() &&
            (editor = tabs->currentPanel()->findChild<ManagedEditorController *>(editorName)) &&
            editor->isVisible());
    }();
    return editor;
}

} // namespace ulvo::test
