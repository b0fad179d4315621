#pragma once

#include "editor/ui/TruncatingLabel.h"
#include "panels/DefaultGridProperties.h"
#include "panels/OptionGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <memory>

namespace ulvo {

class FormProperty;

// The Form node's panel: the form type popup and, while the type is "Auto", the type a run would
// pick now ("Currently: multipart/form-data" once an enabled node feeds the File input).
class FormNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    static const QStringList formTypeTitles;

    explicit FormNodeProperties(QWidget *parent = nullptr);
    ~FormNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QComboBox *formTypePopUp() const { return m_formTypePopUp; }
    QLabel *inferredInfo() const { return m_inferredInfo; }

    void selectFormType(int index);
    // Recomputes the inferred type; the panel runs it when nodes are enabled or disabled.
    void updateInferredInfo();

private:
    void showInferredRow();

    std::weak_ptr<FormProperty> m_property;
    QPointer<QComboBox> m_formTypePopUp;
    QPointer<TruncatingLabel> m_inferredInfo;
    GridRow m_inferredRow;
};

} // namespace ulvo
