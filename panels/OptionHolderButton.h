#pragma once

#include "panels/OptionGrid.h"

#include <QCheckBox>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

// What a bound check box does to the rows it governs while it is off. Both hide them.
enum class OptionAction { hide = 0, disable = 1 };

// A check box bound to an option key ("1" on, "0" off), made by UIPropertyHelper::checkbox().
// With an `optionAction`, switching it off hides `rows` and switching it on shows them;
// `toggleHandler` runs after each toggle.
class OptionHolderButton : public QCheckBox
{
    Q_OBJECT

public:
    explicit OptionHolderButton(const QString &title, QWidget *parent = nullptr)
        : QCheckBox(title, parent)
    {
        // Buttons refuse to shrink below their text by default; this one elides instead.
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }

    std::optional<QString> optionKey;
    std::optional<OptionAction> optionAction;
    QList<GridRow> rows;
    std::function<void(OptionHolderButton *)> toggleHandler;

    // Shows or hides `rows` as the box's state and `optionAction` say.
    void applyOptionAction() const;

    // A narrow panel may squeeze the box down to its indicator and a few letters; its title is
    // then shortened with an ellipsis instead of being cut.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ulvo
