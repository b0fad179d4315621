#pragma once

#include "nodes/request/AuthNode.h"
#include "nodes/request/ui/OptionSubPanel.h"
#include "platform/encoding/StringEncoding.h"

#include <QList>
#include <QWidget>

#include <memory>

class QComboBox;

namespace ulvo {

// The settings of one Auth scheme, shown under the Auth panel's scheme popup.
class AuthController : public OptionSubPanel
{
    Q_OBJECT

public:
    using OptionSubPanel::OptionSubPanel;

    // The panel of `scheme`.
    static AuthController *make(AuthType scheme, std::shared_ptr<OptionHolder> options,
                                UIPropertyHelper *binder);
};

// Username, password and the encoding of the credentials.
class BasicAuthController : public AuthController
{
    Q_OBJECT

public:
    BasicAuthController(std::shared_ptr<OptionHolder> options, UIPropertyHelper *binder);

    // Every encoding with an IANA name; UTF-8 among them.
    const QList<StringEncoding> &availableEncodings() const { return m_availableEncodings; }
    QComboBox *encodingPopUp() const { return m_encodingPopUp; }
    void encodingSelected(int index);

private:
    QList<StringEncoding> m_availableEncodings;
    QComboBox *m_encodingPopUp = nullptr;
};

class BearerTokenAuthController : public AuthController
{
    Q_OBJECT

public:
    BearerTokenAuthController(std::shared_ptr<OptionHolder> options, UIPropertyHelper *binder);
};

// Credentials, the hash and the challenge's values (blank ones come from the server's
// WWW-Authenticate header).
class DigestAuthController : public AuthController
{
    Q_OBJECT

public:
    static const QStringList algorithmNames;

    DigestAuthController(std::shared_ptr<OptionHolder> options, UIPropertyHelper *binder);

    QComboBox *algorithmPopUp() const { return m_algorithmPopUp; }
    void selectAlgo(int index);

private:
    QComboBox *m_algorithmPopUp = nullptr;
};

} // namespace ulvo
