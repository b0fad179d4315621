#pragma once

#include "nodes/request/ui/SignerController.h"
#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace ulvo {

class SignerProperty;

// The Sign node's panel: the signer popup and, under it, the chosen signer's settings (OAuth 1,
// Hawk or Amazon AWS). Every control writes into the node's option holder at once; picking
// another signer swaps the settings below and keeps every signer's options.
class SignNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    static const QStringList signerTitles;

    explicit SignNodeProperties(QWidget *parent = nullptr);
    ~SignNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QComboBox *signerPopUp() const { return m_signerPopUp; }
    SignerController *signerController() const { return m_signerController; }

    void selectSigner(int index);

private:
    void showSigner();

    std::weak_ptr<SignerProperty> m_property;
    UIPropertyHelper *m_binder = nullptr;
    QPointer<QComboBox> m_signerPopUp;
    QPointer<QVBoxLayout> m_contentStack;
    QPointer<SignerController> m_signerController;
};

} // namespace ulvo
