#pragma once

#include "app/KeyPromptDialog.h"
#include "documents/UlvoDocumentFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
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

} // namespace ulvo::test
