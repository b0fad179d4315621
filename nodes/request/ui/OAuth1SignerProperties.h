#pragma once

#include "nodes/request/ui/SignerController.h"
#include "panels/OptionGrid.h"

class QComboBox;

namespace ulvo {

class PrivateKeyField;

// The OAuth 1 signer's settings: signature method, consumer and token credentials, the RSA
// private key (its row shows for RSA-SHA1 only), the optional protocol values and two switches.
// Secrets are masked; the private key is stored at every edit, sealed from its first character.
class OAuth1SignerProperties : public SignerController
{
    Q_OBJECT

public:
    explicit OAuth1SignerProperties(UIPropertyHelper *binder);

    QComboBox *methodPopUp() const { return m_methodPopUp; }
    PrivateKeyField *keyInputTextField() const { return m_keyInputTextField; }

private:
    QComboBox *m_methodPopUp = nullptr;
    PrivateKeyField *m_keyInputTextField = nullptr;
    GridRow m_keyRow;
};

} // namespace ulvo
