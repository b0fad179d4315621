#include "nodes/request/ui/SignNodeProperties.h"

#include "nodes/request/SignNode.h"

namespace ulvo {

const QStringList SignNodeProperties::signerTitles = {
    QStringLiteral("OAuth 1"), QStringLiteral("Hawk"), QStringLiteral("Amazon AWS")};

void SignNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<SignNode>(object);
    if (!node)
        return;
    DefaultGridProperties::configure(object, project);
    const std::shared_ptr<SignerProperty> property = node->signerProperty();
    m_property = property;
    const SignerProperyWrapper wrapper = property->value();
    addChooser(wrapper.optionHolder, QStringLiteral("Signer"), QStringLiteral("signerPopUp"),
               signerTitles, int(wrapper.selectedSigner));
    showSubPanel(SignerController::make(wrapper.selectedSigner, wrapper.optionHolder, binder()));
}

void SignNodeProperties::choiceDidChange(int index)
{
    const std::shared_ptr<SignerProperty> property = m_property.lock();
    if (!property)
        return;
    SignerProperyWrapper wrapper = property->value();
    wrapper.selectedSigner = SignerType(index);
    property->setValue(wrapper);
    emit documentEdited();
    showSubPanel(SignerController::make(wrapper.selectedSigner, wrapper.optionHolder, binder()));
}

} // namespace ulvo
