#pragma once

#include <QTextDocument>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace ulvo {

// The find bar under the output: a search field (incremental), previous and next, and Done.
// Return finds the next match, Shift-Return the previous one, Escape closes the bar. The owner
// does the searching. Main thread only.
class OutputFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit OutputFindBar(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString text() const;
    // Shows the bar and puts the pointer in the field, its text selected.
    void open();
    // Shows whether the last search found something.
    void setFound(bool found);

signals:
    // `incremental`: the text changed, so the search starts at the current match.
    void findRequested(const QString &text, QTextDocument::FindFlags flags, bool incremental);
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_field;
    QLabel *m_status;
};

} // namespace ulvo
