#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>

namespace ulvo {

// A read-only sample that breaks where it must: a UUID or a token, which has no spaces to wrap
// at, shows whole in a narrow panel instead of widening it, broken after a hyphen where one
// serves and between any two characters otherwise. Where there is room it keeps to one line (its
// size hint is the whole text on one line). The user may select and copy it; the copy is the
// text itself, with no break in it.
class WrappingSampleView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit WrappingSampleView(const QString &text, const QFont &font, QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int m_heightForWidth = 0;
};

} // namespace ulvo
