/*
 * Builds the About window from the bundle's version strings and the compiled-in credits text,
 * which is turned into HTML with links before the browser shows it.
 */
#include "app/UlvoAboutController.h"

#include "app/AppIdentity.h"
#include "app/AppResources.h"
#include "base/Bundle.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextFrame>
#include <QVBoxLayout>

namespace ulvo {

namespace {
// The credits as HTML with every web address made a link (the text itself is plain).
QString linkedCredits(const QString &plain)
{
    // An address ends at white space, an angle bracket or a double quote. Matching runs on the
    // plain text, because after escaping a closing quote would read as &quot; and be taken into
    // the address.
    static const QRegularExpression address(QStringLiteral(R"(https?://[^\s<>"]+)"));
    QString html;
    qsizetype last = 0;
    for (auto it = address.globalMatch(plain); it.hasNext();) {
        const auto match = it.next();
        // Text between addresses is escaped piece by piece, so markup characters in the credits
        // appear as written.
        html += plain.mid(last, match.capturedStart() - last).toHtmlEscaped();
        const QString url = match.captured().toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(url);
        last = match.capturedEnd();
    }
    html += plain.mid(last).toHtmlEscaped();
    // The pre-wrap style keeps the plain text's line breaks and runs of spaces, which HTML would
    // otherwise collapse.
    return QStringLiteral("<div style=\"white-space: pre-wrap\">") + html +
           QStringLiteral("</div>");
}
} // namespace

UlvoAboutController::UlvoAboutController(QWidget *parent)
    : QWidget(parent), m_versionText(new QLabel(this)),
      m_acknowledgementText(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("aboutController"));
    m_versionText->setObjectName(QStringLiteral("versionText"));
    m_acknowledgementText->setObjectName(QStringLiteral("acknowledgementText"));

    const QString lastPart = appidentity::kBundleIdentifier.split(QLatin1Char('.')).last();
    m_versionText->setText(Bundle::shortVersionString() + QStringLiteral(" (build: ") +
                           Bundle::buildVersionString() + QStringLiteral(")\n") + lastPart);
    m_versionText->setAlignment(Qt::AlignCenter);

    // Must come before the resource path below is opened. If opening fails, the acknowledgements
    // stay empty and the window still appears.
    AppResources::registerCompiledResources();
    QFile credits(QStringLiteral(":/app/Credits.txt"));
    const QString text =
        credits.open(QIODevice::ReadOnly) ? QString::fromUtf8(credits.readAll()) : QString();
    m_acknowledgementText->setOpenExternalLinks(true);
    m_acknowledgementText->setReadOnly(true);
    m_acknowledgementText->setHtml(linkedCredits(text));
    // Set after setHtml(), which replaces the document's content. frameFormat() returns a copy, so
    // the changed format has to be written back.
    QTextFrameFormat inset = m_acknowledgementText->document()->rootFrame()->frameFormat();
    inset.setLeftMargin(20);
    inset.setRightMargin(20);
    inset.setTopMargin(10);
    inset.setBottomMargin(10);
    m_acknowledgementText->document()->rootFrame()->setFrameFormat(inset);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_versionText);
    layout->addWidget(m_acknowledgementText, 1);
}

// The window has no parent and deletes itself when closed, so a caller must not keep the returned
// pointer beyond that.
QWidget *UlvoAboutController::showWindow()
{
    auto *window = new UlvoAboutController;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr("About & Acknowledgements"));
    window->resize(520, 480);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace ulvo
