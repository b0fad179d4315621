#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/FileMode.h"
#include "records/OptionHolder.h"

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <optional>

namespace ulvo {

// The File node's settings: Read or Write, the chosen file (Read) or folder (Write), and the
// options "filenode.options.filename" (Write: the name to write, a template),
// "filenode.options.overwriteExisting" ("1" replaces an existing file) and
// "filenode.options.formkey" (the form field of the posted file record; "file" when absent).
//
// The choice is kept as `bookmarkData`, a ChosenPath record: it holds only for the user who made
// it on this machine, in the document it was made in, where that document is (a copy or a moved
// file asks for it again). `url` is a plain location from older files; it is never trusted alone.
struct FilePropertyWrapper
{
    static const QString filenameKey;
    static const QString overwriteExistingKey;
    static const QString formKeyKey;

    explicit FilePropertyWrapper(FileMode mode = FileMode::Read, std::optional<QUrl> url = {});

    // Keeps `path` as the choice for the current mode in `project`; nothing changes when it
    // cannot be sealed.
    void storeBookmark(const QString &path, const Project &project);
    // The chosen path, when a choice made by this user on this machine for this mode in this
    // project's document, where it is, is there.
    std::optional<QString> resolvedPath(const Project &project) const;
    // Something was chosen (or an older file named a location), whether or not it holds here.
    bool hasChoice() const { return bookmarkData || url; }

    std::shared_ptr<OptionHolder> options;
    FileMode mode = FileMode::Read;
    std::optional<QUrl> url;
    std::optional<QByteArray> bookmarkData;
};

// {"options", "mode", "url" (left out when absent), "bookmarkData" (Base64, left out when
// absent)}; "options" and "mode" (0 or 1) are required.
void to_json(OrderedJson &json, const FilePropertyWrapper &record);
void from_json(const OrderedJson &json, FilePropertyWrapper &record);

class FileProperty : public Property<FilePropertyWrapper>
{
public:
    static const QString key;
    FileProperty();

    // A choice made before the document was saved where it is saved now (untitled, or under
    // another name) is sealed for its new place, so that it holds when the file is opened again.
    void prepareForSave(Project &project) override;
};

// Connects a project to one file or folder the user chose. Read hands on a reference to the file
// (File) and its facts (Meta) without reading it. Write writes the payload on Input into the
// folder under a name from the file-name template (or the payload's suggestion), then hands on
// the written file and its facts.
//
// Names from a template are base names only; the file is created exclusively, never through a
// link, and an existing file is replaced only when it is a regular file and overwrite is on. A
// resolved template is not stored back (it may hold a secret); a suggested name is, so a second
// run finds the file there.
class FileNode : public Node
{
public:
    explicit FileNode(Token token);
    NodeType nodeType() const override { return NodeType::File; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Rewrites "{{old." to "{{new." in the file-name option.
    void remapNodeIds(const QHash<QString, QString> &newIds) override;
    // The facts a link from Meta offers as variables.
    QList<AutoCompleteEntry> completionEntries(const Link &link) const override;

    std::shared_ptr<FileProperty> fileProperty() const;

private:
    NodeResult read(Project &project, const FilePropertyWrapper &settings);
    NodeResult write(Project &project, const FilePropertyWrapper &settings);
    NodeResult post(Project &project, const QString &path, const FilePropertyWrapper &settings);
};

} // namespace ulvo
