#pragma once

#include "records/FileMode.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace ulvo {

class TruncatingLabel;

// A row that picks the file a File node reads (or the folder it writes into): "Select" while
// nothing is chosen, the chosen path and a clear button once something is. It stores nothing:
// its owner hears the choice through the signals and writes it into its node.
class SelectFileView : public QWidget
{
    Q_OBJECT

public:
    SelectFileView(const QUrl &url, FileMode fileMode, QWidget *parent = nullptr);
    ~SelectFileView() override;

    TruncatingLabel *fileSelectField() const { return m_fileSelectField; }
    QToolButton *clearButton() const { return m_clearButton; }
    QPushButton *selectButton() const { return m_selectButton; }
    FileMode fileMode() const { return m_fileMode; }
    // The open dialog while the user chooses, else null.
    QFileDialog *openPanel() const { return m_openPanel; }

    // Opens the file dialog, window-modal on the row's window.
    void selectFile();
    void clearFile();

signals:
    // The user chose `url`; `directory` is the folder the dialog showed.
    void didSelectFile(const QUrl &url, const QUrl &directory);
    void didClearFile();

private:
    void showChosen(const QUrl &url);

    TruncatingLabel *m_fileSelectField = nullptr;
    QToolButton *m_clearButton = nullptr;
    QPushButton *m_selectButton = nullptr;
    FileMode m_fileMode;
    QPointer<QFileDialog> m_openPanel;
};

} // namespace ulvo
