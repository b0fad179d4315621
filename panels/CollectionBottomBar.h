#pragma once

#include <QWidget>

class QToolButton;

namespace ulvo {

// The bar under a collection table with its add and remove buttons: a one-point
// "primaryBorderColor" line along its top over, with `shouldFill`, a "settingsBackgroundColor"
// surface.
class CollectionBottomBar : public QWidget
{
    Q_OBJECT

public:
    explicit CollectionBottomBar(QWidget *parent = nullptr);

    bool shouldFill() const { return m_shouldFill; }
    void setShouldFill(bool fill);
    QToolButton *addButton() const { return m_addButton; }
    QToolButton *removeButton() const { return m_removeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_shouldFill = true;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_removeButton = nullptr;
};

} // namespace ulvo
