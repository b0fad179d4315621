#pragma once

#include <QWidget>

class QLabel;
class QTextBrowser;

namespace ulvo {

// The About window's content: version and build on the first line, the last part of the
// application's identifier on the second, and the acknowledgements with clickable addresses.
class UlvoAboutController : public QWidget
{
    Q_OBJECT

public:
    explicit UlvoAboutController(QWidget *parent = nullptr);

    QLabel *versionText() const { return m_versionText; }
    QTextBrowser *acknowledgementText() const { return m_acknowledgementText; }

    // Shows the About window (a new one each time), front and key.
    static QWidget *showWindow();

private:
    QLabel *m_versionText;
    QTextBrowser *m_acknowledgementText;
};

} // namespace ulvo
