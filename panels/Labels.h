#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

class QPushButton;

namespace ulvo {

// A read-only text in `font` on a clear background: the titles of panel rows and other labels.
// With `selectable` the user may select and copy the text; without, it takes no mouse or
// keyboard interaction at all.
QLabel *makeLabel(const QString &text, const QFont &font, bool selectable);

// A borderless button drawn as a link ("Manage Cookies"): link-coloured text, a pointing hand.
QPushButton *makeLinkButton(const QString &title);

// A one-line label that shortens its text with an ellipsis where it does not fit: at the head
// for paths, so the file name stays visible. The full text is its tool tip.
class TruncatingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TruncatingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
};

} // namespace ulvo
