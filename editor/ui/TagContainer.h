#pragma once

#include "records/AutoCompleteEntry.h"

#include <QWidget>

namespace ulvo {

// The kind tag of a completion row: one white letter on a rounded square whose colour tells the
// kind (blue "V" for variables, green "E" for configuration variables, pink "S" for snippets and
// "G" for GraphQL suggestions).
class TagContainer : public QWidget
{
    Q_OBJECT

public:
    explicit TagContainer(QWidget *parent = nullptr);

    AutoCompleteEntryType type() const { return m_type; }
    void setType(AutoCompleteEntryType type);

    static QChar letter(AutoCompleteEntryType type);
    // A named colour of the platform theme.
    static QString colorName(AutoCompleteEntryType type);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AutoCompleteEntryType m_type = AutoCompleteEntryType::ulvoVariable;
};

} // namespace ulvo
