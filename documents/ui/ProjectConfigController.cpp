#include "documents/ui/ProjectConfigController.h"

#include "base/NanoID.h"
#include "documents/ui/NewConfigurationEntryDialog.h"
#include "editor/ui/EditorCompleter.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "panels/BoundCollectionEditor.h"
#include "panels/CollectionBottomBar.h"
#include "panels/CollectionEditorModel.h"
#include "panels/CollectionEditorTable.h"
#include "panels/RowEditTextField.h"
#include "records/Configuration.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace ulvo {

namespace {

// The name cell of a configuration row: it starts from the row's title and hands the typed text
// over only when its editing ends; the controller decides what the name becomes.
class ConfigurationNameDelegate : public QStyledItemDelegate
{
public:
    using Renamed = std::function<void(int row, const QString &text)>;

    ConfigurationNameDelegate(Renamed renamed, QObject *parent)
        : QStyledItemDelegate(parent), m_renamed(std::move(renamed))
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->setObjectName(QStringLiteral("configCell"));
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *,
                      const QModelIndex &index) const override
    {
        if (auto *field = qobject_cast<QLineEdit *>(editor))
            m_renamed(index.row(), field->text());
    }

private:
    Renamed m_renamed;
};

// The rows of `source` as new rows of their own (new ids), so editing the copy in place never
// reaches the original.
QvCollection copiedVariables(const QvCollection &source)
{
    QvCollection copy;
    copy.type = source.type;
    for (const QvCollectionElementPtr &element : source.elements) {
        auto row = std::make_shared<QvCollectionElement>(element->key(), element->value(),
                                                         element->descr());
        row->setKeyAlias(element->keyAlias());
        row->setFlags(element->flags());
        row->setStoreEncrypted(element->storeEncrypted());
        copy.elements.append(row);
    }
    return copy;
}

// The rows that hold something: a row whose key and value are both blank is not stored, even
// when it has a description.
QvCollection withoutBlankRows(const QvCollection &collection)
{
    QvCollection variables;
    variables.type = collection.type;
    for (const QvCollectionElementPtr &element : collection.elements) {
        if (!element->key().trimmed().isEmpty() || !element->value().trimmed().isEmpty())
            variables.elements.append(element);
    }
    return variables;
}

std::shared_ptr<Configuration> newConfiguration(const QString &name, bool selected,
                                                const QvCollection &variables = {})
{
    return std::make_shared<Configuration>(generateShortId(), name, selected, variables);
}

} // namespace

ProjectConfigController::ProjectConfigController(std::shared_ptr<Project> project, QWidget *parent)
    : QDialog(parent), m_project(std::move(project))
{
    setObjectName(QStringLiteral("projectConfigController"));
    setWindowTitle(tr("Configurations"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);

    m_tableView = new QListWidget;
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
    m_tableView->setItemDelegate(new ConfigurationNameDelegate(
        [this](int row, const QString &text) { renameRow(row, text); }, m_tableView));
    m_tableView->setMinimumWidth(180);
    connect(m_tableView, &QListWidget::itemSelectionChanged, this,
            &ProjectConfigController::selectionChanged);

    const auto makeButton = [this](const QString &name, const QString &title,
                                   void (ProjectConfigController::*action)()) {
        auto *button = new QPushButton(title);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(makeButton(QStringLiteral("addConfigurationButton"), tr("Add…"),
                                      &ProjectConfigController::addConfiguration));
    listButtons->addWidget(makeButton(QStringLiteral("duplicateConfigurationButton"),
                                      tr("Duplicate"),
                                      &ProjectConfigController::duplicateConfiguration));
    listButtons->addWidget(makeButton(QStringLiteral("removeConfigurationButton"), tr("Remove"),
                                      &ProjectConfigController::removeConfiguration));
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(m_tableView, 1);
    listColumn->addLayout(listButtons);

    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("container"));
    m_listController = new BoundCollectionEditor;
    // Rows may be marked secure; variables are never templates themselves.
    m_listController->setEnabledFlags({OptionFlag::secure});
    m_listController->bottomBar()->setShouldFill(true);
    auto *containerLayout = new QVBoxLayout(m_container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_listController);
    connect(m_listController, &BoundCollectionEditor::collectionDidChange, this,
            &ProjectConfigController::variablesDidChange);

    auto *columns = new QHBoxLayout;
    columns->addLayout(listColumn);
    columns->addWidget(m_container, 1);

    auto *doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    doneRow->addWidget(
        makeButton(QStringLiteral("doneButton"), tr("Done"), &ProjectConfigController::finish));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(columns, 1);
    layout->addLayout(doneRow);
    resize(760, 440);

    // Ahead of the cell editors' own handling of Escape, which would only end the edit.
    qApp->installEventFilter(this);

    reloadTable();
    // Opened on a project without a selected configuration, the sheet shows none until the
    // user picks one.
    if (m_project) {
        for (const std::shared_ptr<Configuration> &configuration : m_project->configurations()) {
            if (configuration->selected()) {
                showConfiguration(configuration);
                break;
            }
        }
    }
}

ProjectConfigController::~ProjectConfigController() = default;

QString ProjectConfigController::title(const Configuration &configuration)
{
    const std::optional<QString> name = configuration.name();
    return name && !name->isEmpty() ? *name : configuration.id();
}

QString
ProjectConfigController::uniqueName(const QString &base,
                                    const QList<std::shared_ptr<Configuration>> &configurations)
{
    const auto taken = [&configurations](const QString &candidate) {
        return std::any_of(configurations.begin(), configurations.end(),
                           [&candidate](const std::shared_ptr<Configuration> &configuration) {
                               return configuration->name() == candidate;
                           });
    };
    QString candidate = base;
    for (int counter = 1; taken(candidate); ++counter)
        candidate = base + QLatin1Char('-') + QString::number(counter);
    return candidate;
}

std::shared_ptr<Configuration> ProjectConfigController::settleSelection(Project &project)
{
    QList<std::shared_ptr<Configuration>> configurations = project.configurations();
    for (const std::shared_ptr<Configuration> &configuration : configurations) {
        if (configuration->selected())
            return configuration;
    }
    if (!configurations.isEmpty()) {
        configurations.first()->setSelected(true);
        return configurations.first();
    }
    auto fallback = newConfiguration(QStringLiteral("Default"), true);
    project.setConfigurations({fallback});
    return fallback;
}

QPushButton *ProjectConfigController::button(const QString &objectName) const
{
    return findChild<QPushButton *>(objectName);
}

std::shared_ptr<Configuration> ProjectConfigController::configurationAt(int row) const
{
    if (!m_project || row < 0)
        return nullptr;
    return m_project->configurations().value(row);
}

int ProjectConfigController::selectedRow() const
{
    const QList<QListWidgetItem *> selected = m_tableView->selectedItems();
    return selected.isEmpty() ? -1 : m_tableView->row(selected.first());
}

QStringList ProjectConfigController::titles() const
{
    QStringList titles;
    if (m_project) {
        for (const std::shared_ptr<Configuration> &configuration : m_project->configurations())
            titles.append(title(*configuration));
    }
    return titles;
}

void ProjectConfigController::reloadTable()
{
    const int selected = m_configuration && m_project
                             ? int(m_project->configurations().indexOf(m_configuration))
                             : -1;
    m_selectingRow = true;
    m_tableView->clear();
    for (const QString &rowTitle : titles()) {
        auto *item = new QListWidgetItem(rowTitle, m_tableView);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (selected >= 0)
        m_tableView->setCurrentRow(selected);
    m_selectingRow = false;
}

void ProjectConfigController::selectionChanged()
{
    if (m_selectingRow)
        return;
    if (const std::shared_ptr<Configuration> configuration = configurationAt(selectedRow()))
        showConfiguration(configuration);
}

void ProjectConfigController::makeSelected(const std::shared_ptr<Configuration> &configuration)
{
    for (const std::shared_ptr<Configuration> &other : m_project->configurations())
        other->setSelected(other == configuration);
}

void ProjectConfigController::showConfiguration(const std::shared_ptr<Configuration> &configuration)
{
    m_listController->setElements(configuration->variables());
    // The caret waits in the key of the blank last row, ready for a new variable.
    const int last = m_listController->model()->rowCount() - 1;
    m_listController->tableView()->setSelectedRow(last);
    m_listController->tableView()->setSelectedColumn(CollectionEditorModel::KeyColumn);
    m_listController->activateRow(last, CollectionEditorModel::KeyColumn, true);
    m_configuration = configuration;
    if (!m_project)
        return;
    const int row = int(m_project->configurations().indexOf(configuration));
    if (row >= 0 && row != selectedRow()) {
        m_selectingRow = true;
        m_tableView->setCurrentRow(row);
        m_selectingRow = false;
    }
    // Showing a configuration is choosing it, as a click on its row would.
    makeSelected(configuration);
}

void ProjectConfigController::variablesDidChange(const QvCollection &collection)
{
    if (!m_configuration)
        return;
    m_configuration->setVariables(withoutBlankRows(collection));
    emit documentEdited();
}

void ProjectConfigController::addConfiguration()
{
    auto *dialog = new NewConfigurationEntryDialog(titles(), this);
    connect(dialog, &NewConfigurationEntryDialog::nameAccepted, this,
            &ProjectConfigController::addConfigurationNamed);
    dialog->open();
}

void ProjectConfigController::addConfigurationNamed(const QString &name)
{
    if (!m_project)
        return;
    QList<std::shared_ptr<Configuration>> configurations = m_project->configurations();
    auto configuration = newConfiguration(uniqueName(name, configurations), false);
    configurations.append(configuration);
    m_project->setConfigurations(configurations);
    reloadTable();
    showConfiguration(configuration);
    emit documentEdited();
}

void ProjectConfigController::duplicateConfiguration()
{
    const std::shared_ptr<Configuration> source = configurationAt(selectedRow());
    if (!source)
        return;
    QList<std::shared_ptr<Configuration>> configurations = m_project->configurations();
    // A configuration without a name is copied under its title.
    auto copy = newConfiguration(uniqueName(title(*source), configurations), false,
                                 copiedVariables(source->variables()));
    configurations.append(copy);
    m_project->setConfigurations(configurations);
    reloadTable();
    showConfiguration(copy);
    emit documentEdited();
}

void ProjectConfigController::removeConfiguration()
{
    const std::shared_ptr<Configuration> doomed = configurationAt(selectedRow());
    if (!doomed)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Delete configuration"),
                                  tr("Delete configuration"), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("deleteConfigurationAlert"));
    alert->setInformativeText(tr("Are you sure you want to delete this configuration?"));
    QPushButton *cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *ok = alert->addButton(tr("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    alert->setDefaultButton(cancel);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this, [this, alert, ok, doomed] {
        if (alert->clickedButton() != ok || !m_project)
            return;
        QList<std::shared_ptr<Configuration>> configurations = m_project->configurations();
        configurations.removeOne(doomed);
        m_project->setConfigurations(configurations);
        if (m_configuration == doomed)
            m_configuration.reset();
        const std::shared_ptr<Configuration> selected = settleSelection(*m_project);
        reloadTable();
        showConfiguration(selected);
        emit documentEdited();
    });
    alert->open();
}

void ProjectConfigController::renameRow(int row, const QString &text)
{
    const std::shared_ptr<Configuration> configuration = configurationAt(row);
    if (!configuration)
        return;
    const QString name = text.trimmed();
    if (!name.isEmpty() && configuration->name() != name)
        configuration->setName(uniqueName(name, m_project->configurations()));
    // A blank or unchanged name shows the present title again.
    if (QListWidgetItem *item = m_tableView->item(row))
        item->setText(title(*configuration));
    emit documentEdited();
}

void ProjectConfigController::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    // A cell still being edited hands its text over as it loses the focus.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (m_configuration)
        m_configuration->setVariables(withoutBlankRows(m_listController->makeElements()));
    if (m_project)
        settleSelection(*m_project);
    emit Notifications::shared().contextChanged();
    emit documentEdited();
    QDialog::accept();
    emit Notifications::shared().projectUpdated(m_project);
}

void ProjectConfigController::reject()
{
    finish();
}

bool ProjectConfigController::eventFilter(QObject *watched, QEvent *event)
{
    // Showing a configuration leaves the caret in a cell, where Escape would only end an edit the
    // user never started and the sheet would want a second one. The cell has written every
    // keystroke already, so closing keeps what was typed, as Done does.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_closed) {
        const auto *cell = qobject_cast<const RowEditTextField *>(watched);
        const bool inCell = cell || qobject_cast<const SecureRowEditTextField *>(watched);
        const bool completing = cell && cell->completer() && cell->completer()->isOpen();
        if (inCell && !completing &&
            m_listController->tableView()->isAncestorOf(static_cast<QWidget *>(watched))) {
            finish();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ulvo
