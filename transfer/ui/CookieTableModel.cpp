/*
 * Holds the cookie list behind an editable table and maps each row and column to a field of one
 * cookie. Reads go through data(), which serves text, check states and tooltips from the same row;
 * writes come in through setData() for single cells, or setCookie(), appendCookie() and
 * removeCookies() for whole rows. Every change is bracketed or followed by the Qt model signals
 * that keep attached views in step. User edits also emit cookiesEdited(), while setCookies() stays
 * silent, so filling the table does not count as an edit.
 */
#include "transfer/ui/CookieTableModel.h"

#include "base/WindowText.h"

#include <algorithm>

namespace ulvo {

void CookieTableModel::setCookies(QList<Cookie> cookies)
{
    beginResetModel();
    m_cookies = std::move(cookies);
    endResetModel();
}

void CookieTableModel::setCookie(int row, const Cookie &cookie)
{
    if (row < 0 || row >= m_cookies.size())
        return;
    m_cookies[row] = cookie;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit cookiesEdited();
}

void CookieTableModel::appendCookie(const Cookie &cookie)
{
    // Both ends of the range are the old size: with 3 cookies the new one becomes row 3. The call
    // has to come before the list grows.
    beginInsertRows({}, int(m_cookies.size()), int(m_cookies.size()));
    m_cookies.append(cookie);
    endInsertRows();
    emit cookiesEdited();
}

void CookieTableModel::removeCookies(QList<int> rows)
{
    // Going from the highest row down keeps the remaining row numbers valid, since a removal only
    // shifts the rows below it. Sorting also puts duplicates side by side for unique(): {1, 3, 3}
    // becomes 3, 1. A repeated 3 would otherwise remove the cookie that moved up into its place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (const int row : std::as_const(rows)) {
        if (row < 0 || row >= m_cookies.size())
            continue;
        beginRemoveRows({}, row, row);
        m_cookies.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit cookiesEdited();
}

int CookieTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent, meaning a cell, has no children.
    return parent.isValid() ? 0 : int(m_cookies.size());
}

int CookieTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CookieTableModel::expiryText(const Cookie &cookie)
{
    if (!cookie.expires)
        return QStringLiteral("Session");
    return cookie.expires->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant CookieTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cookies.size())
        return {};
    const Cookie &cookie = m_cookies.at(index.row());
    if (role == Qt::ToolTipRole) {
        // Asks again for the display text, so check box columns, which have none, get no tooltip.
        const QVariant text = data(index, Qt::DisplayRole);
        return text.isValid() ? QVariant(boundedWindowText(text.toString())) : text;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case Name:
            return cookie.name;
        case Value:
            return cookie.value;
        case Domain:
            return cookie.domain;
        case Path:
            return cookie.path;
        case Expires:
            return expiryText(cookie);
        default:
            return {};
        }
    }
    if (role == Qt::CheckStateRole) {
        switch (index.column()) {
        case Secure:
            return cookie.secure ? Qt::Checked : Qt::Unchecked;
        case HttpOnly:
            return cookie.httpOnly ? Qt::Checked : Qt::Unchecked;
        case Subdomains:
            return cookie.flag ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }
    return {};
}

bool CookieTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_cookies.size())
        return false;
    // The non-const access detaches the list if it is shared, so a copy taken from cookies() keeps
    // its old values.
    Cookie &cookie = m_cookies[index.row()];
    if (role == Qt::EditRole) {
        QString *field = nullptr;
        switch (index.column()) {
        case Name:
            field = &cookie.name;
            break;
        case Value:
            field = &cookie.value;
            break;
        case Domain:
            field = &cookie.domain;
            break;
        case Path:
            field = &cookie.path;
            break;
        default:
            return false;
        }
        // Committing unchanged text succeeds without signals, so merely opening and closing a cell
        // editor does not mark the cookies as edited.
        if (*field == value.toString())
            return true;
        *field = value.toString();
    } else if (role == Qt::CheckStateRole) {
        // Only Qt::Checked, which is 2, sets the flag; a plain true converts to 1 and would clear
        // it.
        const bool on = value.toInt() == Qt::Checked;
        switch (index.column()) {
        case Secure:
            cookie.secure = on;
            break;
        case HttpOnly:
            cookie.httpOnly = on;
            break;
        case Subdomains:
            cookie.flag = on;
            break;
        default:
            return false;
        }
    } else {
        return false;
    }
    emit dataChanged(index, index);
    emit cookiesEdited();
    return true;
}

QVariant CookieTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[ColumnCount] = {"Name",    "Value",  "Domain",    "Path",
                                                    "Expires", "Secure", "HTTP only", "Subdomains"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section])
                                                 : QVariant();
}

Qt::ItemFlags CookieTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Relies on the order of Column: Name to Path (0 to 3) take text, Secure to Subdomains (5 to
    // 7) take a check, and Expires (4) gets neither.
    if (index.column() <= Path)
        flags |= Qt::ItemIsEditable;
    else if (index.column() >= Secure)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace ulvo
