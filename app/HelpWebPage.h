#pragma once

#include <QCoreApplication>
#include <QLatin1String>
#include <QList>
#include <QString>

class QMessageBox;
class QWidget;

namespace ulvo {

// One of the Help menu's web pages (the web site, the social page, the video tutorials), opened
// in the desktop's browser. No site exists for every installation, so each address is a setting
// of its own in settings.json, empty unless an installation writes one there, as the update feed
// is. Main thread only.
struct HelpWebPage
{
    Q_DECLARE_TR_FUNCTIONS(HelpWebPage)

public:
    // The menu item's object name and text.
    QString menuItem;
    QString title;
    // Where its address is set.
    QLatin1String settingKey;
    // How an alert names the page ("the web site").
    QString name;

    // The three pages, in the order of the menu.
    static const QList<HelpWebPage> &all();

    // Opens the address set for the page. Without one, or with an address that is not http or
    // https, nothing is opened and an alert over `window` says why; the alert is returned.
    QMessageBox *open(QWidget *window) const;
};

} // namespace ulvo
