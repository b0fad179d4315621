#pragma once

#include "nodes/request/ui/AuthController.h"
#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace ulvo {

class AuthProperty;

// The Auth node's panel: the scheme popup and, under it, the settings of the chosen scheme
// (Basic, Digest or Bearer token). Every control writes into the node's option holder at once;
// the settings of the other schemes stay where they are.
class AuthNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    static const QStringList schemeTitles;

    explicit AuthNodeProperties(QWidget *parent = nullptr);
    ~AuthNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QComboBox *schemePopUp() const { return m_schemePopUp; }
    AuthController *authController() const { return m_authController; }

    void selectAuthScheme(int index);

private:
    void showScheme();

    std::weak_ptr<AuthProperty> m_property;
    UIPropertyHelper *m_binder = nullptr;
    QPointer<QComboBox> m_schemePopUp;
    QPointer<QVBoxLayout> m_contentStack;
    QPointer<AuthController> m_authController;
};

} // namespace ulvo
