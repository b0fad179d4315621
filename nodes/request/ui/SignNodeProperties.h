#pragma once

#include "nodes/request/ui/OptionSubPanel.h"
#include "nodes/request/ui/SignerController.h"

#include <memory>

namespace ulvo {

class SignerProperty;

// The Sign node's panel: the signer popup and, under it, the chosen signer's settings (OAuth 1,
// Hawk or Amazon AWS). Every control writes into the node's option holder at once; picking
// another signer swaps the settings below and keeps every signer's options.
class SignNodeProperties : public ChooserPanel
{
    Q_OBJECT

public:
    static const QStringList signerTitles;

    using ChooserPanel::ChooserPanel;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

protected:
    void choiceDidChange(int index) override;

private:
    std::weak_ptr<SignerProperty> m_property;
};

} // namespace ulvo
