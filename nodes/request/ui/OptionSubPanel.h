#pragma once

#include "panels/DefaultGridProperties.h"
#include "records/OptionHolder.h"

#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace ulvo {

class OptionGrid;
class OptionHolder;
class UIPropertyHelper;

// The settings of one choice of a node (an Auth scheme, a signer) in a grid of titled rows,
// every control bound through the panel's binder. The holder keeps every choice's settings, so
// switching loses nothing.
class OptionSubPanel : public QWidget
{
    Q_OBJECT

public:
    explicit OptionSubPanel(UIPropertyHelper *binder, QWidget *parent = nullptr);

protected:
    OptionGrid *grid() const { return m_grid; }
    UIPropertyHelper *binder() const { return m_binder; }

private:
    UIPropertyHelper *m_binder = nullptr;
    OptionGrid *m_grid = nullptr;
};

// A node panel whose settings hang on one choice: the node section, the choice's popup in a
// titled row, a separator, and the chosen sub-panel, swapped in place when the user picks
// another item.
class ChooserPanel : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

    QComboBox *chooser() const { return m_chooser; }
    OptionSubPanel *subPanel() const { return m_subPanel; }

protected:
    // Appends the chooser row and its separator; a binder of `options` serves the sub-panels.
    void addChooser(const std::shared_ptr<OptionHolder> &options, const QString &title,
                    const QString &objectName, const QStringList &items, int current);
    UIPropertyHelper *binder() const { return m_binder; }
    // Puts `panel` where the sub-panel was.
    void showSubPanel(OptionSubPanel *panel);
    // The user picked item `index`; the panel stores it and shows its sub-panel.
    virtual void choiceDidChange(int index) = 0;

private:
    UIPropertyHelper *m_binder = nullptr;
    QPointer<QComboBox> m_chooser;
    QPointer<QVBoxLayout> m_contentStack;
    QPointer<OptionSubPanel> m_subPanel;
};

} // namespace ulvo
