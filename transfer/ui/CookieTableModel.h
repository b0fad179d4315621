#pragma once

#include "transfer/Cookie.h"

#include <QAbstractTableModel>
#include <QList>

namespace ulvo {

// The cookie editor's rows: one cookie each, in the jar's order, unsorted, so a row number is
// the cookie's position in the list that is saved. Text columns edit in place, flag columns are
// check boxes; the expiry is shown here and edited in its own popover.
class CookieTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Value, Domain, Path, Expires, Secure, HttpOnly, Subdomains, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    const QList<Cookie> &cookies() const { return m_cookies; }
    void setCookies(QList<Cookie> cookies);
    const Cookie &cookie(int row) const { return m_cookies.at(row); }
    // Replaces the cookie of `row` (the expiry popover's edits).
    void setCookie(int row, const Cookie &cookie);
    void appendCookie(const Cookie &cookie);
    // Removes the rows, highest first.
    void removeCookies(QList<int> rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // How an expiry is shown: local date and time, "Session" for none.
    static QString expiryText(const Cookie &cookie);

signals:
    // The user changed a cookie, added or removed one.
    void cookiesEdited();

private:
    QList<Cookie> m_cookies;
};

} // namespace ulvo
