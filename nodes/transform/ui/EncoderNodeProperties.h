#pragma once

#include "nodes/transform/EncoderNode.h"
#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QPointer>

class QVBoxLayout;

namespace ulvo {

class OptionGrid;
class UIPropertyHelper;

// The Encoder node's panel: the encoding ("encodingPopUp") and, under it, a check box for each
// option of that encoding, named after its option key. Choosing an encoding stores it and shows
// its options; the options of the others stay stored as they are.
class EncoderNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    struct ModeOption
    {
        QString key;
        QString title;
    };
    // The options each encoding shows, in order.
    static QList<ModeOption> modeOptions(EncodingMode mode);

    explicit EncoderNodeProperties(QWidget *parent = nullptr);
    ~EncoderNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QComboBox *encodingPopUp() const { return m_encodingPopUp; }
    // The user picked the encoding of item `index`.
    void selectEncoding(int index);

private:
    void showModeOptions(EncodingMode mode);

    std::weak_ptr<EncoderProperty> m_property;
    UIPropertyHelper *m_binder = nullptr;
    QPointer<QComboBox> m_encodingPopUp;
    QPointer<QVBoxLayout> m_content;
    QPointer<OptionGrid> m_optionRows;
};

} // namespace ulvo
