#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

namespace ulvo {

class UIPropertyHelper;

// A plain field bound to an option key. A blank entry stores `defaultValue` when there is one,
// while the field itself stays blank. The creator sets the field's first text.
class OptionTextField : public QLineEdit
{
    Q_OBJECT

public:
    // With a `delegate`, every edit of the field is stored through it.
    OptionTextField(const QString &optionKey, UIPropertyHelper *delegate,
                    const QString &placeholder = {},
                    std::optional<QString> defaultValue = std::nullopt, QWidget *parent = nullptr);

    const QString &optionKey() const { return m_optionKey; }
    const std::optional<QString> &defaultValue() const { return m_defaultValue; }

private:
    QString m_optionKey;
    std::optional<QString> m_defaultValue;
};

} // namespace ulvo
