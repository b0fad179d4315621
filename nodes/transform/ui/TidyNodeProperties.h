#pragma once

#include "nodes/transform/TidyNode.h"
#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QPointer>

namespace ulvo {

// The Tidy node's panel: the output type ("outputPopUp"), stored when the user picks an item;
// the next run cleans into that type.
class TidyNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    explicit TidyNodeProperties(QWidget *parent = nullptr);
    ~TidyNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QComboBox *outputPopUp() const { return m_outputPopUp; }
    // The user picked the output type of item `index`.
    void selectOutput(int index);

private:
    std::weak_ptr<TidyNodeProperty> m_property;
    QPointer<QComboBox> m_outputPopUp;
};

} // namespace ulvo
