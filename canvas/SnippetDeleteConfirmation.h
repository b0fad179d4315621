#pragma once

#include <QMessageBox>
#include <QString>

namespace ulvo {

// Asks before a snippet file is deleted ("Delete snippet", Cancel being the default). Only OK
// deletes; closing the alert or Cancel leaves the file alone. A removal that fails is said in a
// second alert. The node picker opens it for its delete button, window-modal; it deletes itself
// once answered. `title` (the snippet's name) is the alert's window title.
class SnippetDeleteConfirmation : public QMessageBox
{
    Q_OBJECT

public:
    SnippetDeleteConfirmation(QString path, const QString &title, QString snippetsFolder,
                              QWidget *parent = nullptr);

signals:
    // The file at `path` is gone.
    void deleted(const QString &path);
    // The user said OK but the file could not be removed.
    void deleteFailed(const QString &message);

private:
    void answered(int result);

    QString m_path;
    QString m_snippetsFolder;
};

} // namespace ulvo
