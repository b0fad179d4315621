#pragma once

#include "transfer/Cookie.h"

#include "editor/ui/Popover.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QTableView;

namespace ulvo {

class CookieTableModel;

// The cookie editor: the cookies of one cookie file in a table, edited in place (the expiry in
// a popover), added, removed, cleared after a confirmation, and saved.
//
// The file is read on a worker thread and the rows swapped in on the main thread. A reload (the
// file changed after a run) replaces the rows only while there are no unsaved edits; otherwise it
// waits until they are saved. Saving reads the file again and merges: cookies libcurl stored
// meanwhile are kept, the rows win for the cookies the editor shows, and cookies the user removed
// or renamed are dropped. The file is written atomically, readable by the user only.
//
// Opened as a window-modal sheet (the Client panel) or in a window of its own. Main thread only.
class CookieJarEditController : public QDialog
{
    Q_OBJECT

public:
    explicit CookieJarEditController(QString path, QWidget *parent = nullptr);
    ~CookieJarEditController() override;

    const QString &path() const { return m_path; }
    CookieTableModel *model() const { return m_model; }
    QTableView *tableView() const { return m_tableView; }
    QCheckBox *removeExpired() const { return m_removeExpired; }
    QPushButton *removeButton() const { return m_removeButton; }
    // The confirmation of Clear All while it is shown.
    QMessageBox *clearAlert() const { return m_clearAlert; }
    // The expiry popover while it is shown.
    Popover *expiryPopover() const { return m_expiryPopover; }
    bool hasUnsavedEdits() const { return m_edited; }
    bool isLoading() const { return m_loading; }

    bool presentedInWindow = false;

    // Reads the file again, now when nothing is unsaved, else once the edits are saved.
    void reloadCookieJar();
    // Merges the rows into the file and writes it; says whether it was written.
    bool save();
    // Saves, then closes.
    void exit();
    void addRow();
    void removeRows();
    // Asks, then empties the file.
    void alertClearAll();
    void rowClicked(const QModelIndex &index);

private:
    void load();
    void takeLoaded(QList<Cookie> cookies, quint64 generation);
    void clearAll();
    void updateRowHeight(int row);
    void showStatus(const QString &text);

    QString m_path;
    CookieTableModel *m_model = nullptr;
    QTableView *m_tableView = nullptr;
    QCheckBox *m_removeExpired = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_status = nullptr;
    QPointer<QMessageBox> m_clearAlert;
    QPointer<Popover> m_expiryPopover;
    // The cookies as last read or written: what the file held for the rows the user left.
    QList<Cookie> m_baseline;
    bool m_edited = false;
    bool m_reloadPending = false;
    bool m_loading = false;
    // Results of older reads are dropped.
    quint64 m_loadGeneration = 0;
};

} // namespace ulvo
