#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

class QListWidget;
class QPushButton;

namespace ulvo {

class BoundCollectionEditor;
class Configuration;
class Project;
struct QvCollection;

// The configurations sheet of a project: the list of its configurations beside the variables of
// the one shown. Selecting a row makes its configuration the selected one (the one templates
// read as "env."); the sheet adds (through NewConfigurationEntryDialog), duplicates, renames and
// removes configurations, and writes the variables back as they are typed. Everything is changed
// in place on the project's own configurations, with no undo and no cancel: every change is
// reported with documentEdited(), and closing the sheet by "Done", Escape or the window's close
// button stores the variables, makes sure one configuration is selected and tells the document
// windows (projectUpdated, contextChanged). One Escape closes it also from the variable's cell
// that holds the caret; only an open completion popup or the rename of a configuration takes
// Escape first.
//
// Names are unique among the project's configurations: a taken name gets "-1", "-2", ... after
// it. A name is set when its cell's editing ends, trimmed; a blank name restores the old one.
// Open it window-modal over the document window with open(); it deletes itself when closed.
// Main thread only.
class ProjectConfigController : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectConfigController(std::shared_ptr<Project> project, QWidget *parent = nullptr);
    ~ProjectConfigController() override;

    // A configuration's name when it has a non-empty one, else its id.
    static QString title(const Configuration &configuration);
    // `base`, or `base` followed by "-1", "-2", ... : the first that no configuration's name
    // equals (case-sensitively).
    static QString uniqueName(const QString &base,
                              const QList<std::shared_ptr<Configuration>> &configurations);
    // The first selected configuration; else the first one, now selected; else a new selected
    // "Default" appended to the project.
    static std::shared_ptr<Configuration> settleSelection(Project &project);

    QListWidget *tableView() const { return m_tableView; }
    QWidget *container() const { return m_container; }
    BoundCollectionEditor *listController() const { return m_listController; }
    std::shared_ptr<Configuration> configuration() const { return m_configuration; }
    QPushButton *button(const QString &objectName) const;

    void addConfiguration();
    void duplicateConfiguration();
    void removeConfiguration();
    // Stores the variables, settles the selection and closes the sheet.
    void finish();
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // What the new-configuration dialog accepted.
    void addConfigurationNamed(const QString &name);
    // The name typed into the row's cell, when its editing ended.
    void renameRow(int row, const QString &text);

signals:
    // The sheet changed the project: the document is marked changed.
    void documentEdited();

private:
    void reloadTable();
    void selectionChanged();
    void showConfiguration(const std::shared_ptr<Configuration> &configuration);
    void makeSelected(const std::shared_ptr<Configuration> &configuration);
    void variablesDidChange(const QvCollection &collection);
    std::shared_ptr<Configuration> configurationAt(int row) const;
    int selectedRow() const;
    QStringList titles() const;

    std::shared_ptr<Project> m_project;
    std::shared_ptr<Configuration> m_configuration;
    QListWidget *m_tableView = nullptr;
    QWidget *m_container = nullptr;
    BoundCollectionEditor *m_listController = nullptr;
    bool m_selectingRow = false;
    bool m_closed = false;
};

} // namespace ulvo
