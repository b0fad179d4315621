#pragma once

#include "nodes/request/AuthNode.h"
#include "nodes/request/ui/OptionSubPanel.h"

#include <QWidget>

class QComboBox;

namespace ulvo {

// The settings of one Auth scheme, shown under the Auth panel's scheme popup.
class AuthController : public OptionSubPanel
{
    Q_OBJECT

public:
    using OptionSubPanel::OptionSubPanel;

    // The panel of `scheme`.
    static AuthController *make(AuthType scheme, UIPropertyHelper *binder);
};

// Username, password and the encoding of the credentials (every encoding with an IANA name).
class BasicAuthController : public AuthController
{
    Q_OBJECT

public:
    explicit BasicAuthController(UIPropertyHelper *binder);

    QComboBox *encodingPopUp() const { return m_encodingPopUp; }

private:
    QComboBox *m_encodingPopUp = nullptr;
};

class BearerTokenAuthController : public AuthController
{
    Q_OBJECT

public:
    explicit BearerTokenAuthController(UIPropertyHelper *binder);
};

// Credentials, the hash and the challenge's values (blank ones come from the server's
// WWW-Authenticate header).
class DigestAuthController : public AuthController
{
    Q_OBJECT

public:
    explicit DigestAuthController(UIPropertyHelper *binder);

    QComboBox *algorithmPopUp() const { return m_algorithmPopUp; }

private:
    QComboBox *m_algorithmPopUp = nullptr;
};

} // namespace ulvo
