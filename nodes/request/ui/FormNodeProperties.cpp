/*
 * Lets the user pick a form type and shows, for the automatic type, what a run would choose at
 * present. Configuring builds the popup and the info row from the stored property, then subscribes
 * to project notifications. From then on a choice writes the property and updates the row's
 * visibility, while a notification recomputes its text.
 */
#include "nodes/request/ui/FormNodeProperties.h"

#include "graph/Notifications.h"
#include "nodes/request/FormNode.h"
#include "panels/Labels.h"
#include "platform/theme/Fonts.h"

#include <QComboBox>
#include <QLabel>

namespace ulvo {

// The order must follow the FormType values, because a position serves as popup index, as the
// FormType written and as lookup for the inferred type: index 1 is stored as FormType(1).
const QStringList FormNodeProperties::formTypeTitles = {
    QStringLiteral("multipart/form-data"), QStringLiteral("x-www-form-urlencoded"),
    QStringLiteral("text/plain"), QStringLiteral("Auto")};

FormNodeProperties::FormNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

FormNodeProperties::~FormNodeProperties() = default;

void FormNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<FormNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<FormProperty> property = node->formProperty();
    m_property = property;

    m_formTypePopUp = new QComboBox;
    // As wide as its row allows, down to a few letters in a narrow panel.
    m_formTypePopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_formTypePopUp->setMinimumContentsLength(6);
    m_formTypePopUp->setObjectName(QStringLiteral("formTypePopUp"));
    m_formTypePopUp->addItems(formTypeTitles);
    m_formTypePopUp->setCurrentIndex(int(property->value().formType));
    // The activated signal comes only from the user's choice, so the setCurrentIndex call above
    // writes nothing back.
    connect(m_formTypePopUp, &QComboBox::activated, this, &FormNodeProperties::selectFormType);

    // Shortened with an ellipsis in a narrow panel; the whole text is its tool tip.
    m_inferredInfo = new TruncatingLabel(Qt::ElideRight);
    m_inferredInfo->setFont(Fonts::systemFont(12));
    m_inferredInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_inferredInfo->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    m_inferredInfo->setObjectName(QStringLiteral("inferredInfo"));

    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Form type"), m_formTypePopUp);
    m_inferredRow = grid->addRow(QString(), m_inferredInfo);
    updateInferredInfo();
    showInferredRow();
    // Linking, unlinking, enabling or disabling a File node changes what a run would pick.
    connect(&Notifications::shared(), &Notifications::enableStateChanged, this,
            &FormNodeProperties::updateInferredInfo);
    connect(&Notifications::shared(), &Notifications::projectUpdated, this,
            &FormNodeProperties::updateInferredInfo);
}

void FormNodeProperties::selectFormType(int index)
{
    // Guards the cast, since -1 or an index past the last title is no FormType.
    if (index >= 0 && index < formTypeTitles.size()) {
        write(m_property, [index](FormProperty &property) {
            FormPropertyWrapper wrapper = property.value();
            wrapper.formType = FormType(index);
            property.setValue(wrapper);
        });
    }
    // Runs after the write, because visibility follows the stored type and not the popup.
    showInferredRow();
}

void FormNodeProperties::showInferredRow()
{
    const std::shared_ptr<FormProperty> property = m_property.lock();
    m_inferredRow.setHidden(!property || property->value().formType != FormType::Inferred);
}

void FormNodeProperties::updateInferredInfo()
{
    // Notifications can arrive when the node or project is gone, so both are looked up anew each
    // time. The text is renewed even while the row is hidden, which is why switching to Auto only
    // has to show the row.
    const auto node = std::dynamic_pointer_cast<FormNode>(this->node());
    const std::shared_ptr<Project> project = this->project();
    if (!node || !project || !m_inferredInfo || !checkNode())
        return;
    m_inferredInfo->setFullText(QStringLiteral("Currently: ") +
                                formTypeTitles.at(int(node->inferFormType(*project))));
}

} // namespace ulvo
