#pragma once

#include "nodes/request/SignNode.h"

#include <QWidget>

#include <memory>

class QComboBox;

namespace ulvo {

class OptionGrid;
class UIPropertyHelper;

// The settings of one signer, shown under the Sign panel's signer popup. Fields write through
// the panel's binder; popups and other controls that write into the holder themselves say so
// with edited(). The holder keeps every signer's options, so switching signers loses nothing.
class SignerController : public QWidget
{
    Q_OBJECT

public:
    SignerController(std::shared_ptr<OptionHolder> options, UIPropertyHelper *binder,
                     QWidget *parent = nullptr);

    // The panel of `signer`.
    static SignerController *make(SignerType signer, std::shared_ptr<OptionHolder> options,
                                  UIPropertyHelper *binder);

signals:
    void edited();

protected:
    OptionGrid *grid() const { return m_grid; }
    UIPropertyHelper *binder() const { return m_binder; }
    std::shared_ptr<OptionHolder> options() const { return m_options.lock(); }

private:
    std::weak_ptr<OptionHolder> m_options;
    UIPropertyHelper *m_binder = nullptr;
    OptionGrid *m_grid = nullptr;
};

// Access key, secret key, region, service and session token of AWS Signature Version 4.
class AWSSignerProperties : public SignerController
{
    Q_OBJECT

public:
    AWSSignerProperties(std::shared_ptr<OptionHolder> options, UIPropertyHelper *binder);
};

// Hawk credentials, algorithm and the optional header values.
class HawkSignerProperties : public SignerController
{
    Q_OBJECT

public:
    HawkSignerProperties(std::shared_ptr<OptionHolder> options, UIPropertyHelper *binder);

    QComboBox *algorithmPopUp() const { return m_algorithmPopUp; }
    void selectAlgo(int index);

private:
    QComboBox *m_algorithmPopUp = nullptr;
};

} // namespace ulvo
