#pragma once

#include "nodes/data/FileNode.h"
#include "panels/DefaultGridProperties.h"
#include "panels/OptionGrid.h"
#include "panels/SelectFileView.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

class QLabel;

namespace ulvo {

// The File node's panel: the mode ("modePopUp": Read, Write), the file to read or the folder to
// write into, and the options of each mode ("Name in form" in Read mode; "Filename" and
// "Overwrite existing" in Write mode). Every change is stored in the node at once.
//
// The file row shows a path only when the node's choice verifies here, for this user, this
// project's document where it is and the current mode (ChosenPath); a choice made elsewhere (a
// copied, moved, received or replaced project file), or a plain location from an older file, reads
// "Choose again" beside the Select button, with the reason as its tooltip.
class FileNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    static const QStringList modeNames;
    static const QString chooseAgain;
    static const QString chooseAgainReason;

    explicit FileNodeProperties(QWidget *parent = nullptr);
    ~FileNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QComboBox *modePopUp() const { return m_modePopUp; }
    SelectFileView *fileSelectView() const { return m_fileSelectView; }
    QLabel *fileSelectModeLabel() const;
    // The rows shown in one mode only.
    GridRow formKeyRow() const { return m_formKeyRow; }
    GridRow fileNameRow() const { return m_fileNameRow; }
    GridRow overwriteRow() const { return m_overwriteRow; }

    // The mode popup's choice: a new mode forgets the chosen file or folder.
    void applySelectedMode();
    // The file row's callbacks.
    void fileSelected(const QUrl &url);
    void clearSelectedFile();

private:
    // A new file row showing what the node's choice verifies as.
    void showFileRow();
    void showRowsOfMode(FileMode mode);

    std::weak_ptr<FileProperty> m_property;
    QPointer<QComboBox> m_modePopUp;
    QPointer<SelectFileView> m_fileSelectView;
    QPointer<QWidget> m_fileRow;
    GridRow m_fileSelectRow;
    GridRow m_formKeyRow;
    GridRow m_fileNameRow;
    GridRow m_overwriteRow;
};

} // namespace ulvo
