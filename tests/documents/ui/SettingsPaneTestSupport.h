#pragma once

#include "base/AtomicFile.h"
#include "graph/Notifications.h"
#include "panels/OptionHolderButton.h"
#include "records/GlobalSettings.h"
#include "tests/support/ScreenGrab.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ulvo::test {

// A private settings file and the announcements made while a test runs. Panes are made on the
// store loaded from that file, as the application makes them on the shared one.
class SettingsPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("settings.json"));
    }

    void TearDown() override
    {
        atomicfile::injectFaultForTesting(std::nullopt);
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }

    // Writes a settings file holding exactly `values` (and brace matching, which loading adds).
    void writeSettings(const QList<std::pair<QString, QString>> &values)
    {
        auto options = std::make_shared<OptionHolder>();
        options->setStoreEncrypted(true);
        for (const auto &[key, value] : values)
            options->setString(value, key);
        ASSERT_TRUE(GlobalSettings(options).write(path));
    }

    GlobalSettings load() const { return GlobalSettings::load(path); }

    template <typename Pane> std::unique_ptr<Pane> makePane()
    {
        settings = std::make_unique<GlobalSettings>(load());
        auto pane = std::make_unique<Pane>(*settings, path);
        pane->resize(560, 420);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }

    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The value under `key` as the file holds it, parsed here rather than by the loader.
    std::optional<QString> fileValue(const QString &key) const
    {
        const QJsonObject holder = QJsonDocument::fromJson(fileBytes())
                                       .object()
                                       .value(QStringLiteral("options"))
                                       .toObject()
                                       .value(QStringLiteral("holder"))
                                       .toObject();
        if (!holder.contains(key))
            return std::nullopt;
        return QString::fromUtf8(QByteArray::fromBase64(holder.value(key).toString().toLatin1()));
    }

    std::optional<QString> memoryValue(const QString &key) const
    {
        return settings->options()->stringValue(key);
    }

    // Makes the folder of the settings file refuse writes: really where the system enforces a
    // read-only folder, and as the system would answer where it does not (root writes anywhere).
    void makeFolderReadOnly()
    {
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0500), 0);
        if (::geteuid() == 0)
            atomicfile::injectFaultForTesting(
                atomicfile::Fault{atomicfile::Fault::Step::create, EACCES});
    }
    void makeFolderWritable()
    {
        atomicfile::injectFaultForTesting(std::nullopt);
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0700), 0);
    }

    static void click(QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Replaces a field's text as one edit (select all, paste), the way a user pastes a value.
    static void paste(QLineEdit *field, const QString &text)
    {
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
            return;
        }
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }

    // Picks item `index` of a popup as a user does: opens its list, moves there with the
    // arrow keys and takes it with Return, a single pick.
    static void pick(QComboBox *popUp, int index)
    {
        ASSERT_TRUE(popUp);
        popUp->setFocus();
        QTest::keyClick(popUp, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView *list = popUp->view();
        QTRY_VERIFY(list->isVisible());
        const int steps = index - popUp->currentIndex();
        for (int step = 0; step < std::abs(steps); ++step)
            QTest::keyClick(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        ASSERT_EQ(popUp->currentIndex(), index);
    }

    QTemporaryDir folder;
    QString path;
    std::unique_ptr<GlobalSettings> settings;
    QSignalSpy announced{&Notifications::shared(), &Notifications::globalSettingChanged};
    QSignalSpy themeChanged{&Notifications::shared(), &Notifications::interfaceThemeChanged};

    QStringList announcedKeys() const
    {
        QStringList keys;
        for (const QList<QVariant> &arguments : announced)
            keys << arguments.at(0).toString();
        return keys;
    }
};

} // namespace ulvo::test
