#pragma once

#include "records/OptionFlag.h"

#include <QCheckBox>

#include <optional>

namespace ulvo {

// A check box standing for one flag in a flags popover: its owner reads `flag` in the toggle
// action to know which flag to add or remove.
class OptionCheck : public QCheckBox
{
    Q_OBJECT

public:
    explicit OptionCheck(const QString &title, QWidget *parent = nullptr) : QCheckBox(title, parent)
    {}

    std::optional<OptionFlag> flag;
};

} // namespace ulvo
