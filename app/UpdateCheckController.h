#pragma once

#include "transfer/UpdateCheck.h"

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace ulvo {

// Help ▸ Check for Updates…: asks the update feed set in the settings and tells the user the
// outcome in an alert over the window that asked. One check runs at a time for the whole
// application; a request while one runs is ignored. Without a feed the user is told that checks
// are off, and nothing touches the network. Main thread only.
class UpdateCheckController : public QObject
{
    Q_OBJECT

public:
    explicit UpdateCheckController(UpdateCheck::Limits limits = {}, QObject *parent = nullptr);

    // The application's one controller, owned by the application object.
    static UpdateCheckController &shared();

    // Checks the configured feed for `window`. With `silent`, only an available update is shown;
    // "Up-to-date", a failure and "checks are off" are not.
    void requestVersionInfo(QWidget *window, bool silent);
    bool isChecking() const { return m_check->isRunning(); }

private:
    void presentUpdateResult(const UpdateCheckResult &result);
    QMessageBox *alert(const QString &message, const QString &informative);

    UpdateCheck *m_check;
    QPointer<QWidget> m_window;
    bool m_silent = false;
};

} // namespace ulvo
