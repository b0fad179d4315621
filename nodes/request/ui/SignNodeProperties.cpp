/*
 * Shows a Sign node's selected signer in a popup and swaps the settings below it when the choice
 * changes. configure must run first: it stores the property that choiceDidChange writes to and
 * builds the first sub-panel.
 */
#include "nodes/request/ui/SignNodeProperties.h"

#include "nodes/request/SignNode.h"

namespace ulvo {

// A title's position must equal the raw value of its SignerType, because the popup index is cast
// straight to and from that enum.
const QStringList SignNodeProperties::signerTitles = {
    QStringLiteral("OAuth 1"), QStringLiteral("Hawk"), QStringLiteral("Amazon AWS")};

void SignNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<SignNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<SignerProperty> property = node->signerProperty();
    m_property = property;
    const SignerProperyWrapper wrapper = property->value();
    addChooser(wrapper.optionHolder, QStringLiteral("Signer"), QStringLiteral("signerPopUp"),
               signerTitles, int(wrapper.selectedSigner));
    showSubPanel(SignerController::make(wrapper.selectedSigner, binder()));
}

void SignNodeProperties::choiceDidChange(int index)
{
    const auto signer = SignerType(index);
    // Only selectedSigner changes in the value that is read and set back; its optionHolder goes
    // back as it was.
    const bool written = write(m_property, [signer](SignerProperty &property) {
        SignerProperyWrapper wrapper = property.value();
        wrapper.selectedSigner = signer;
        property.setValue(wrapper);
    });
    // The settings are swapped only after a successful write, so a failed one leaves the previous
    // sub-panel in place.
    if (written)
        showSubPanel(SignerController::make(signer, binder()));
}

} // namespace ulvo
