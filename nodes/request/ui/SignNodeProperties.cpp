#include "nodes/request/ui/SignNodeProperties.h"

#include "nodes/request/SignNode.h"
#include "nodes/request/ui/SignerController.h"
#include "panels/LineSeparator.h"
#include "panels/OptionGrid.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace ulvo {

const QStringList SignNodeProperties::signerTitles = {
    QStringLiteral("OAuth 1"), QStringLiteral("Hawk"), QStringLiteral("Amazon AWS")};

SignNodeProperties::SignNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

SignNodeProperties::~SignNodeProperties() = default;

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
    m_binder = bind(wrapper.optionHolder);
    addSeparator();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentStack"));
    m_contentStack = new QVBoxLayout(content);
    m_contentStack->setContentsMargins(0, 0, 0, 0);
    auto *signerGrid = new OptionGrid;
    m_signerPopUp = new QComboBox;
    m_signerPopUp->setObjectName(QStringLiteral("signerPopUp"));
    m_signerPopUp->addItems(signerTitles);
    m_signerPopUp->setCurrentIndex(int(wrapper.selectedSigner));
    connect(m_signerPopUp, &QComboBox::activated, this, &SignNodeProperties::selectSigner);
    signerGrid->addRow(QStringLiteral("Signer"), m_signerPopUp);
    m_contentStack->addWidget(signerGrid);
    m_contentStack->addWidget(new LineSeparator);
    stack()->addWidget(content);
    showSigner();
}

void SignNodeProperties::showSigner()
{
    const std::shared_ptr<SignerProperty> property = m_property.lock();
    if (!property)
        return;
    const SignerProperyWrapper wrapper = property->value();
    SignerController *next =
        SignerController::make(wrapper.selectedSigner, wrapper.optionHolder, m_binder);
    connect(next, &SignerController::edited, this, &SignNodeProperties::documentEdited);
    if (m_signerController) {
        delete m_contentStack->replaceWidget(m_signerController, next);
        delete m_signerController;
    } else {
        m_contentStack->addWidget(next);
    }
    m_signerController = next;
}

void SignNodeProperties::selectSigner(int index)
{
    const std::shared_ptr<SignerProperty> property = m_property.lock();
    if (!property || !checkNode() || index < 0 || index >= signerTitles.size())
        return;
    SignerProperyWrapper wrapper = property->value();
    wrapper.selectedSigner = SignerType(index);
    property->setValue(std::move(wrapper));
    emit documentEdited();
    showSigner();
}

} // namespace ulvo
