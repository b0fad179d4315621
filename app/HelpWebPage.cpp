/*
 * Takes a page's address from the global settings, checks it and hands it to the desktop, or
 * explains in an alert why it did not. all() supplies the fixed table of pages; open() makes three
 * tests in order, an address present, a web address, a browser that accepts it, and the first to
 * fail decides the alert. A null result means that the desktop took the address.
 */
#include "app/HelpWebPage.h"

#include "base/WindowText.h"
#include "records/GlobalSettings.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

namespace ulvo {

namespace {

QMessageBox *alert(QWidget *window, const QString &message, const QString &informative)
{
    auto *box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("helpWebPageAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(message);
    box->setText(message);
    box->setInformativeText(informative);
    // The address comes from a file the user may not have written: shown as it stands.
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own, which setTextFormat on the box does not reach;
    // it exists once setInformativeText has run, so the loop comes after.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    box->open();
    return box;
}

} // namespace

const QList<HelpWebPage> &HelpWebPage::all()
{
    // Built at the first call, so tr() uses the translation installed by then.
    static const QList<HelpWebPage> pages = {
        {QStringLiteral("visitUsMenuItem"), tr("Ulvo Web Site"),
         QLatin1String("global.options.webSiteUrl"), tr("the web site")},
        {QStringLiteral("followUsMenuItem"), tr("Follow Ulvo"),
         QLatin1String("global.options.socialPageUrl"), tr("the social page")},
        {QStringLiteral("videoTutorialsMenuItem"), tr("Video Tutorials"),
         QLatin1String("global.options.videoTutorialsUrl"), tr("the video tutorials")},
    };
    return pages;
}

QMessageBox *HelpWebPage::open(QWidget *window) const
{
    const QString address =
        GlobalSettings::shared().options()->stringValue(settingKey).value_or(QString()).trimmed();
    if (address.isEmpty()) {
        return alert(window, title,
                     tr("No address is set for %1 (\"%2\" in settings.json).")
                         .arg(name, QString(settingKey)));
    }
    const QUrl url(address, QUrl::StrictMode);
    // Anything else could make the desktop run a program or open a local file.
    const bool web =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    if (!web) {
        return alert(window, title,
                     tr("The address set for %1 is not an http or https address: %2")
                         .arg(name, boundedWindowText(address)));
    }
    if (!QDesktopServices::openUrl(url))
        return alert(window, title, tr("No browser opened %1.").arg(boundedWindowText(address)));
    return nullptr;
}

} // namespace ulvo
