#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace ulvo {

// The strip a Document or Collection panel shows when a run replaced what the panel shows while
// the user had edits it could not store: the edits stay on screen, and the user either loads the
// run's result (dropping them) or stores them over it. Hidden until needed.
class RunResultBar : public QWidget
{
    Q_OBJECT

public:
    // `what` names the replaced thing in the message ("document", "rows").
    explicit RunResultBar(const QString &what, QWidget *parent = nullptr);

    QLabel *message() const { return m_message; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *keepButton() const { return m_keep; }

signals:
    void loadRunResult();
    void keepEdits();

private:
    QLabel *m_message;
    QPushButton *m_load;
    QPushButton *m_keep;
};

} // namespace ulvo
