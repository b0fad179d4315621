#pragma once

#include "nodes/request/SignNode.h"
#include "nodes/request/ui/OptionSubPanel.h"

#include <QWidget>

class QComboBox;

namespace ulvo {

// The settings of one signer, shown under the Sign panel's signer popup.
class SignerController : public OptionSubPanel
{
    Q_OBJECT

public:
    using OptionSubPanel::OptionSubPanel;

    // The panel of `signer`.
    static SignerController *make(SignerType signer, UIPropertyHelper *binder);
};

// Access key, secret key, region, service and session token of AWS Signature Version 4.
class AWSSignerProperties : public SignerController
{
    Q_OBJECT

public:
    explicit AWSSignerProperties(UIPropertyHelper *binder);
};

// Hawk credentials, algorithm and the optional header values.
class HawkSignerProperties : public SignerController
{
    Q_OBJECT

public:
    explicit HawkSignerProperties(UIPropertyHelper *binder);

    QComboBox *algorithmPopUp() const { return m_algorithmPopUp; }

private:
    QComboBox *m_algorithmPopUp = nullptr;
};

} // namespace ulvo
