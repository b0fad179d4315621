#include "documents/ui/NewConfigurationEntryDialog.h"

#include "panels/Labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ulvo {

NewConfigurationEntryDialog::NewConfigurationEntryDialog(const QStringList &existingTitles,
                                                         QWidget *parent)
    : QDialog(parent), m_existingTitles(existingTitles)
{
    setObjectName(QStringLiteral("newConfigurationEntryDialog"));
    setWindowTitle(tr("New Configuration"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(300);

    QFont titleFont;
    titleFont.setPointSize(13);
    titleFont.setWeight(QFont::DemiBold);
    QLabel *title = makeLabel(tr("Create a new configuration"), titleFont, false);
    title->setObjectName(QStringLiteral("titleLabel"));

    m_configNameEntryField = new QLineEdit;
    m_configNameEntryField->setObjectName(QStringLiteral("configNameEntryField"));
    m_configNameEntryField->setPlaceholderText(tr("Configuration name. E.g., dev, stage, prod..."));
    connect(m_configNameEntryField, &QLineEdit::returnPressed, this,
            &NewConfigurationEntryDialog::validate);

    QFont labelFont;
    labelFont.setPointSize(12);
    m_validationLabel = makeLabel(QString(), labelFont, true);
    m_validationLabel->setObjectName(QStringLiteral("validationLabel"));

    auto *ok = new QPushButton(tr("OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    // Return belongs to the field (it validates there); the buttons take no default role.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &NewConfigurationEntryDialog::validate);
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NewConfigurationEntryDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(10);
    layout->addSpacing(16 - layout->spacing());
    layout->addWidget(title);
    layout->addSpacing(20 - layout->spacing());
    layout->addWidget(m_configNameEntryField);
    layout->addWidget(m_validationLabel);
    layout->addLayout(buttons);
}

void NewConfigurationEntryDialog::validate()
{
    const QString name = m_configNameEntryField->text().trimmed();
    if (name.isEmpty()) {
        m_validationLabel->setText(tr("Name can't be empty"));
        return;
    }
    if (m_existingTitles.contains(name)) {
        m_validationLabel->setText(tr("Name already exists"));
        return;
    }
    emit nameAccepted(name);
    accept();
}

} // namespace ulvo
