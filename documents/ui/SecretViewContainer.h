#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

#include <optional>

class QLabel;

namespace ulvo {

// A framed box that shows a hint until it is clicked, then the secret it holds until another
// click hides it (its tooltip says so). The revealed secret can be selected by the user (dragging
// over it selects rather than hides it) but the box never copies it anywhere, and it is hidden
// again whenever the box is hidden, so a sheet reopened later starts with the hint.
class SecretViewContainer : public QFrame
{
    Q_OBJECT

public:
    explicit SecretViewContainer(const std::optional<QString> &secret, QWidget *parent = nullptr);
    ~SecretViewContainer() override;

    static QString toggleMessageString();

    QLabel *secretField() const { return m_secretField; }
    const std::optional<QString> &secret() const { return m_secret; }
    // A new secret leaves a hidden box hidden; no secret hides it.
    void setSecret(const std::optional<QString> &secret);
    bool isRevealed() const { return m_revealed; }

    // Shows the secret when the hint is shown and there is a secret; shows the hint otherwise.
    void toggleSecretVisibility();
    void hideSecret();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forgetSecret();

    QLabel *m_secretField = nullptr;
    std::optional<QString> m_secret;
    bool m_revealed = false;
    // The press on the text that revealed the secret; its release must not hide it again.
    bool m_revealedByPress = false;
    QPoint m_pressedAt;
};

} // namespace ulvo
