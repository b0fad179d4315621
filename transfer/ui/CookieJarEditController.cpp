/*
 * Shows the shared cookie file in an editable table and writes the user's changes back without
 * losing cookies that transfers stored in the meantime. The file is read on a pool thread and the
 * rows arrive on the main thread, where they also become the baseline that a later save compares
 * with. While there are unsaved edits, an update from a finished run is only noted, and the reload
 * follows the next successful save. Clearing is the exception: it writes the emptied file at once
 * and drops pending edits.
 */
#include "transfer/ui/CookieJarEditController.h"

#include "editor/ui/Popover.h"
#include "graph/Notifications.h"
#include "transfer/CookieJar.h"
#include "transfer/ui/CookieDateValueController.h"
#include "transfer/ui/CookieTableModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int defaultRowHeight = 32;

QPushButton *makeButton(const QString &title, const QString &name)
{
    auto *button = new QPushButton(title);
    button->setObjectName(name);
    // Buttons in a dialog are auto-default otherwise, and one that has the focus would take Enter
    // away from Done.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CookieJarEditController::CookieJarEditController(QString path, QWidget *parent)
    : QDialog(parent), m_path(std::move(path)), m_model(new CookieTableModel(this))
{
    setObjectName(QStringLiteral("cookieJarEditController"));
    setWindowTitle(QStringLiteral("Cookies"));
    resize(760, 420);

    m_tableView = new QTableView;
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setWordWrap(true);
    m_tableView->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(defaultRowHeight);
    m_tableView->horizontalHeader()->setStretchLastSection(false);
    m_tableView->setColumnWidth(CookieTableModel::Name, 130);
    m_tableView->setColumnWidth(CookieTableModel::Value, 180);
    m_tableView->setColumnWidth(CookieTableModel::Domain, 120);
    m_tableView->setColumnWidth(CookieTableModel::Path, 60);
    m_tableView->setColumnWidth(CookieTableModel::Expires, 140);
    connect(m_tableView, &QTableView::clicked, this, &CookieJarEditController::rowClicked);
    // From the first edit until a successful save or clear, this flag keeps a reload from
    // replacing the rows.
    connect(m_model, &CookieTableModel::cookiesEdited, this, [this] { m_edited = true; });

    auto *addButton = makeButton(QStringLiteral("+"), QStringLiteral("addButton"));
    addButton->setToolTip(QStringLiteral("Add a cookie"));
    m_removeButton = makeButton(QStringLiteral("\u2212"), QStringLiteral("removeButton"));
    m_removeButton->setToolTip(QStringLiteral("Remove the selected cookies"));
    auto *clearButton =
        makeButton(QStringLiteral("Clear All\u2026"), QStringLiteral("clearButton"));
    m_removeExpired = new QCheckBox(QStringLiteral("Remove expired cookies on save"));
    m_removeExpired->setObjectName(QStringLiteral("removeExpired"));
    m_saveButton = makeButton(QStringLiteral("Save"), QStringLiteral("saveButton"));
    auto *doneButton = makeButton(QStringLiteral("Done"), QStringLiteral("doneButton"));
    doneButton->setDefault(true);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));
    connect(addButton, &QPushButton::clicked, this, &CookieJarEditController::addRow);
    connect(m_removeButton, &QPushButton::clicked, this, &CookieJarEditController::removeRows);
    connect(clearButton, &QPushButton::clicked, this, &CookieJarEditController::alertClearAll);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        // A cell being edited hands its text to the model as it loses the focus.
        m_saveButton->setFocus(Qt::OtherFocusReason);
        save();
    });
    connect(doneButton, &QPushButton::clicked, this, [this, doneButton] {
        doneButton->setFocus(Qt::OtherFocusReason);
        exit();
    });

    auto *bar = new QHBoxLayout;
    bar->addWidget(addButton);
    bar->addWidget(m_removeButton);
    bar->addWidget(clearButton);
    bar->addSpacing(12);
    bar->addWidget(m_removeExpired);
    bar->addStretch(1);
    bar->addWidget(m_saveButton);
    bar->addWidget(doneButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tableView, 1);
    layout->addWidget(m_status);
    layout->addLayout(bar);

    // Posted on the run's thread when a run ends; the connection brings it here.
    connect(&Notifications::shared(), &Notifications::cookieJarUpdated, this,
            &CookieJarEditController::reloadCookieJar);
    load();
}

CookieJarEditController::~CookieJarEditController() = default;

void CookieJarEditController::load()
{
    m_loading = true;
    // Each load takes a new number, so when two overlap, just the answer of the latest is used,
    // whichever finishes first.
    const quint64 generation = ++m_loadGeneration;
    QPointer<CookieJarEditController> guard(this);
    // The worker gets copies of the path and the number and does not touch the dialog. The result
    // is posted to the application object, which outlives the dialog, and the guard is tested
    // there on the main thread, where the dialog is also destroyed; closing it during a read is
    // therefore harmless.
    QThreadPool::globalInstance()->start([guard, path = m_path, generation] {
        QList<Cookie> cookies = CookieJar(path).cookies;
        QMetaObject::invokeMethod(
            qApp,
            [guard, cookies = std::move(cookies), generation]() mutable {
                if (guard)
                    guard->takeLoaded(std::move(cookies), generation);
            },
            Qt::QueuedConnection);
    });
}

void CookieJarEditController::takeLoaded(QList<Cookie> cookies, quint64 generation)
{
    if (generation != m_loadGeneration)
        return;
    m_loading = false;
    // The user started editing while the file was read: the edits stay, the read waits.
    if (m_edited) {
        m_reloadPending = true;
        return;
    }
    // The baseline and the table start out equal, so any later difference between them is the
    // user's doing.
    m_baseline = cookies;
    m_model->setCookies(std::move(cookies));
}

void CookieJarEditController::reloadCookieJar()
{
    if (m_edited) {
        m_reloadPending = true;
        return;
    }
    load();
}

bool CookieJarEditController::save()
{
    const QList<Cookie> rows = m_model->cookies();
    // The file is read again at this point instead of reusing the loaded list, because a run may
    // have written to it since.
    CookieJar jar(m_path);
    // Cookies the user removed or renamed leave the file; what libcurl stored meanwhile stays.
    jar.cookies.removeIf([&](const Cookie &stored) {
        return m_baseline.contains(stored) && !rows.contains(stored);
    });
    jar.merge(rows);
    const auto written = jar.save(m_removeExpired->isChecked());
    // Returns before the baseline, the rows or the edited flag change, so the user's edits stay in
    // the table and the save can be tried again.
    if (!written) {
        showStatus(QStringLiteral("The cookies could not be saved: %1").arg(written.error()));
        return false;
    }
    showStatus(QString());
    // The table and the baseline both take the merged list, so cookies stored by runs appear now,
    // and the next save compares with what this one worked from.
    m_baseline = jar.cookies;
    m_model->setCookies(jar.cookies);
    m_edited = false;
    // The edited flag has to be cleared before this load, or takeLoaded() would put the result off
    // once more.
    if (m_reloadPending) {
        m_reloadPending = false;
        load();
    }
    return true;
}

void CookieJarEditController::exit()
{
    // A failed save keeps the dialog open, with its message in the status line and the edits in
    // place.
    if (!save())
        return;
    if (presentedInWindow)
        window()->close();
    else
        accept();
}

void CookieJarEditController::addRow()
{
    m_model->appendCookie(Cookie());
    // The new cookie is the last row, so its index follows from the row count after appending.
    const QModelIndex name = m_model->index(m_model->rowCount() - 1, CookieTableModel::Name);
    m_tableView->scrollTo(name);
    m_tableView->setCurrentIndex(name);
    m_tableView->setFocus(Qt::OtherFocusReason);
    // Opens the name cell at once so the user can type; the row is made visible and current first,
    // since the click on the button left the focus outside the table.
    m_tableView->edit(name);
}

void CookieJarEditController::removeRows()
{
    // The row numbers are collected before anything is removed, because a removal changes the
    // selection and shifts the rows below it. The file is not touched here; the next save finds
    // the missing rows by comparing with the baseline.
    QList<int> rows;
    for (const QModelIndex &index : m_tableView->selectionModel()->selectedRows())
        rows.append(index.row());
    m_model->removeCookies(rows);
}

void CookieJarEditController::alertClearAll()
{
    // Keeps a second alert from opening over the first.
    if (m_clearAlert)
        return;
    m_clearAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear all cookies?"),
                                   QStringLiteral("Clear all cookies?"),
                                   QMessageBox::Ok | QMessageBox::Cancel, this);
    m_clearAlert->setInformativeText(
        QStringLiteral("Are you sure you want to clear all cookies, this cannot be undone."));
    // Enter alone must not clear the cookies, so Cancel is the default.
    m_clearAlert->setDefaultButton(QMessageBox::Cancel);
    m_clearAlert->setAttribute(Qt::WA_DeleteOnClose);
    m_clearAlert->setWindowModality(Qt::WindowModal);
    connect(m_clearAlert, &QMessageBox::finished, this, [this](int result) {
        if (result == QMessageBox::Ok)
            clearAll();
    });
    // open() returns at once; the answer arrives through finished, and anything but OK leaves the
    // cookies alone.
    m_clearAlert->open();
}

void CookieJarEditController::clearAll()
{
    CookieJar jar(m_path);
    jar.cookies.clear();
    const auto written = jar.save(false);
    // On failure the rows, the edits and a waiting reload are all kept.
    if (!written) {
        showStatus(QStringLiteral("The cookies could not be cleared: %1").arg(written.error()));
        return;
    }
    showStatus(QString());
    m_baseline.clear();
    m_model->setCookies({});
    m_edited = false;
    // A reload that was put off for the sake of the edits is dropped together with them.
    m_reloadPending = false;
}

void CookieJarEditController::rowClicked(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // A click outside the expiry column just unfolds the row, so that long texts can be read in
    // full.
    if (index.column() != CookieTableModel::Expires) {
        updateRowHeight(index.row());
        return;
    }
    // Heights go back to the default before the popover is placed, because an unfolded row above
    // would shift the cell's rectangle that it is anchored to.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_tableView->setRowHeight(row, defaultRowHeight);
    if (m_expiryPopover)
        m_expiryPopover->close();
    const int row = index.row();
    auto *content = new CookieDateValueController(m_model->cookie(row));
    // The popover works on its own copy of the cookie, so each change is put back into the model
    // at the row that was clicked.
    connect(content, &CookieDateValueController::cookieDidChange, this,
            [this, row](const Cookie &cookie) { m_model->setCookie(row, cookie); });
    m_expiryPopover =
        new Popover(content, QSize(m_tableView->columnWidth(index.column()), 100), this);
    m_expiryPopover->showRelativeTo(m_tableView->viewport(), m_tableView->visualRect(index));
}

void CookieJarEditController::updateRowHeight(int row)
{
    const QFontMetrics metrics(m_tableView->font());
    int height = defaultRowHeight;
    for (const int column :
         {CookieTableModel::Name, CookieTableModel::Value, CookieTableModel::Domain}) {
        const QString text = m_model->index(row, column).data().toString();
        // Wraps anywhere because cookie values are often long runs without spaces. The 8 pixels
        // leave room for the cell's margins, the width is kept to at least 1 for very narrow
        // columns, and the great height lets the text take as many lines as it needs.
        const QRect bounds = metrics.boundingRect(
            QRect(0, 0, std::max(1, m_tableView->columnWidth(column) - 8), 100000),
            Qt::TextWrapAnywhere, text);
        // The tallest of the three cells decides. A text 45 pixels high gives 45 + 12 = 57, while
        // one of 15 gives 27 and the row keeps the default 32.
        height = std::max(height, bounds.height() + 12);
    }
    // All other rows are folded back, so at most one row is unfolded at a time.
    for (int other = 0; other < m_model->rowCount(); ++other)
        m_tableView->setRowHeight(other, other == row ? height : defaultRowHeight);
}

void CookieJarEditController::showStatus(const QString &text)
{
    m_status->setText(text);
    // An empty message hides the label, which gives its space to the table.
    m_status->setVisible(!text.isEmpty());
}

} // namespace ulvo
