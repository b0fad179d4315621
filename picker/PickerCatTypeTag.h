#pragma once

#include <QWidget>

namespace ulvo {

// The capsule above the picker's description that tells whether the selected entry is a node
// kind ("NODE", dark grey) or a snippet ("SNIPPET", blue-grey). Its width follows its text.
class PickerCatTypeTag : public QWidget
{
    Q_OBJECT

public:
    enum class CatType { node, snippet };

    explicit PickerCatTypeTag(QWidget *parent = nullptr);

    CatType catType() const { return m_catType; }
    // Resizes and redraws the tag for the new kind.
    void setCatType(CatType type);

    QString text() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CatType m_catType = CatType::node;
};

} // namespace ulvo
