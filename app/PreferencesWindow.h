#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>

class QActionGroup;
class QStackedWidget;
class QToolBar;

namespace ulvo {

// The preferences window: panes switched by the items of a toolbar that stays even with one
// pane. There is one per application (the delegate keeps it); closing it only hides it. It
// first opens in the middle of its screen and never grows past the screen's available area.
//
// A pane is added with its title, its toolbar icon and a factory; the window makes the pane when
// it is first shown, once, and keeps it for its own lifetime. The window's title is the shown
// pane's.
class PreferencesWindow : public QMainWindow
{
    Q_OBJECT

public:
    using PaneFactory = std::function<QWidget *()>;

    explicit PreferencesWindow(QWidget *parent = nullptr);

    void addPane(const QString &title, const QIcon &icon, PaneFactory factory);
    int paneCount() const { return int(m_panes.size()); }

    // Brings the window to the front on the pane shown last (the first at first).
    void showWindow();
    // Shows pane `index`, making it first.
    void selectPane(int index);
    int selectedPane() const { return m_selected; }
    // The pane at `index` when it has been made, else null.
    QWidget *pane(int index) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The window system's frame around the window, or room for it while it is not known.
    QMargins frameMargins() const;

    struct Pane
    {
        QString title;
        PaneFactory factory;
        QWidget *widget = nullptr;
    };

    QToolBar *m_toolBar = nullptr;
    QActionGroup *m_items = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<Pane> m_panes;
    int m_selected = -1;
    bool m_placed = false;
};

} // namespace ulvo
