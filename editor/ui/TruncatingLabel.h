#pragma once

#include <QLabel>
#include <QString>

namespace ulvo {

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
