#include "panels/SelectCertificateView.h"

#include "panels/ChooserRow.h"
#include "panels/Labels.h"
#include "panels/UlvoTextField.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ulvo {

SelectCertificateView::SelectCertificateView(const QUrl &url, const QString &passphrase,
                                             QWidget *parent)
    : QWidget(parent)
{
    m_fileSelectField = ChooserRow::makePathField(url);
    m_selectButton = ChooserRow::makeSelectButton();
    m_clearButton = ChooserRow::makeClearButton();
    connect(m_selectButton, &QPushButton::clicked, this, &SelectCertificateView::selectFile);
    connect(m_clearButton, &QToolButton::clicked, this, &SelectCertificateView::clearCertificate);

    m_passPhraseField = new UlvoTextField(QStringLiteral("passphrase"), false,
                                          UlvoTextFieldAppearance::regular, {OptionFlag::secure});
    m_passPhraseField->setObjectName(QStringLiteral("passPhraseField"));
    m_passPhraseField->setPlaceholderText(QStringLiteral("Passphrase"));
    m_passPhraseField->setText(passphrase);
    m_passPhraseField->setMaximumWidth(200);
    connect(m_passPhraseField, &UlvoTextField::textEdited, this,
            &SelectCertificateView::passphraseDidChange);

    auto *row = new QHBoxLayout;
    ChooserRow::fill(row, m_selectButton, m_fileSelectField, m_clearButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(m_passPhraseField, 0, Qt::AlignLeft);
    showChosen(!url.isEmpty());
}

SelectCertificateView::~SelectCertificateView()
{
    // A dialog still open for a row that goes chooses for nobody.
    if (m_openPanel) {
        m_openPanel->disconnect(this);
        m_openPanel->deleteLater();
    }
}

void SelectCertificateView::selectFile()
{
    // The dialog belongs to the window, not to this row: the row's owner may rebuild the row
    // when it hears the choice, and that happens inside the dialog's done(), which goes on using
    // the dialog after `finished` returns.
    auto *dialog = new QFileDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ReadOnly);
    dialog->setWindowTitle(QStringLiteral("Select client certificate (pk12, p12, pfx, pem)"));
    dialog->setNameFilter(QStringLiteral("Client certificates (*.pk12 *.p12 *.pfx *.pem)"));
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        // A cancelled dialog chose nothing, whatever it had selected.
        if (result != QDialog::Accepted || urls.isEmpty())
            return;
        m_fileSelectField->setFullText(ChooserRow::pathOf(urls.first()));
        showChosen(true);
        emit didSelectCertificate(urls.first());
    });
    m_openPanel = dialog;
    dialog->open();
}

void SelectCertificateView::clearCertificate()
{
    m_fileSelectField->setFullText(QString());
    m_passPhraseField->clear();
    showChosen(false);
    // Said last, since the owner may rebuild the row when it hears them; the passphrase always,
    // also for an empty field: a sealed passphrase reads empty but is stored.
    const QPointer<SelectCertificateView> self = this;
    emit passphraseDidChange(QString());
    if (self)
        emit didClearCertificate();
}

void SelectCertificateView::showChosen(bool chosen)
{
    ChooserRow::showChosen(chosen, m_selectButton, m_clearButton);
    m_passPhraseField->setVisible(chosen);
}

} // namespace ulvo
