#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ulvo {

// The small sheet in which the user names a new configuration. It refuses a blank name and a
// name that is already one of `existingTitles` (compared exactly, after trimming), saying why
// under the field, and otherwise announces the trimmed name with nameAccepted() and closes.
// "OK" and Return validate; "Cancel" and Escape close without a name. It deletes itself when
// closed and never touches the project.
class NewConfigurationEntryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewConfigurationEntryDialog(const QStringList &existingTitles,
                                         QWidget *parent = nullptr);

    QLineEdit *configNameEntryField() const { return m_configNameEntryField; }
    QLabel *validationLabel() const { return m_validationLabel; }
    const QStringList &existingTitles() const { return m_existingTitles; }

    void validate();

signals:
    void nameAccepted(const QString &name);

private:
    QStringList m_existingTitles;
    QLineEdit *m_configNameEntryField = nullptr;
    QLabel *m_validationLabel = nullptr;
};

} // namespace ulvo
