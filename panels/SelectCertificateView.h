#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace ulvo {

class TruncatingLabel;
class UlvoTextField;

// A row that picks a client certificate file (PKCS#12 or PEM) and takes its passphrase in a
// masked field shown while a certificate is chosen. It stores nothing: its owner writes the
// path and the passphrase (with the secure flag, so it is stored sealed) into its node.
// Clearing the certificate also clears the passphrase, and says so, so that no orphaned
// passphrase stays stored.
class SelectCertificateView : public QWidget
{
    Q_OBJECT

public:
    SelectCertificateView(const QUrl &url, const QString &passphrase, QWidget *parent = nullptr);
    ~SelectCertificateView() override;

    TruncatingLabel *fileSelectField() const { return m_fileSelectField; }
    QToolButton *clearButton() const { return m_clearButton; }
    QPushButton *selectButton() const { return m_selectButton; }
    UlvoTextField *passPhraseField() const { return m_passPhraseField; }
    QFileDialog *openPanel() const { return m_openPanel; }

    void selectFile();
    void clearCertificate();

signals:
    // The whole passphrase after each change (an empty one when the certificate is cleared).
    void passphraseDidChange(const QString &passphrase);
    void didSelectCertificate(const QUrl &url);
    void didClearCertificate();

private:
    void showChosen(bool chosen);

    TruncatingLabel *m_fileSelectField = nullptr;
    QToolButton *m_clearButton = nullptr;
    QPushButton *m_selectButton = nullptr;
    UlvoTextField *m_passPhraseField = nullptr;
    QPointer<QFileDialog> m_openPanel;
};

} // namespace ulvo
