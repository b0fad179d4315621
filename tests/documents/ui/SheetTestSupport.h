#pragma once

#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/UlvoDocument.h"
#include "graph/Project.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/Configuration.h"
#include "records/SecureValueCipher.h"
#include "tests/support/QStringPrinter.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ulvo::test {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A saved project open in a real document window, as the application shows it: the sheets are
// opened from the window's menu and report to its document session.
class SheetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        static const bool registered = [] {
            registerNodeFamilies();
            return true;
        }();
        (void)registered;
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    }
    void TearDown() override
    {
        session.reset();
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    QString path() const { return m_dir.filePath(QStringLiteral("project.ulvo")); }

    // Saves `document` to path() and opens its window.
    void openSession(std::unique_ptr<UlvoDocument> document)
    {
        if (document->filePath().isEmpty()) {
            ASSERT_TRUE(document->save(path()).ok());
        }
        session = std::make_unique<DocumentSession>(std::move(document));
        window()->show();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }

    MainWindowController *window() const { return session->window(); }
    UlvoDocument &document() const { return session->document(); }
    std::shared_ptr<Project> project() const { return document().content(); }

    // Opens a sheet through the window's menu item and waits until it is up, window-modal over
    // the window.
    template <typename Sheet> Sheet *openSheet(const QString &menuItem)
    {
        QAction *item = window()->action(menuItem);
        EXPECT_TRUE(item && item->isEnabled()) << menuItem.toStdString();
        if (!item)
            return nullptr;
        item->trigger();
        return waitForSheet<Sheet>();
    }

    template <typename Sheet> Sheet *waitForSheet()
    {
        Sheet *sheet = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            sheet = qobject_cast<Sheet *>(QApplication::activeModalWidget());
            return sheet && sheet->isVisible();
        }));
        if (sheet) {
            EXPECT_EQ(sheet->parentWidget(), window());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        }
        return sheet;
    }

    // Writes what the sheets marked changed, as the session's autosave does a moment later.
    void autosave()
    {
        session->autosave();
        EXPECT_FALSE(document().isDocumentEdited());
    }

    // The project as the file now holds it.
    std::shared_ptr<Project> storedProject(const std::optional<QString> &secret = {}) const
    {
        auto opened = UlvoDocument::open(path(), secret);
        EXPECT_TRUE(opened.ok());
        return opened ? opened.value()->content() : nullptr;
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<DocumentSession> session;

private:
    QTemporaryDir m_dir;
};

} // namespace ulvo::test
