// The file and certificate rows inside an owner that rebuilds the row whenever it hears from it,
// as the File node's panel does: the owner's reaction runs inside the dialog's done() or the
// clear button's click, and neither the dialog nor the row may be used once it has run.
#include "panels/Labels.h"
#include "panels/SelectCertificateView.h"
#include "panels/SelectFileView.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

// A use after free inside Qt's own code goes unseen by AddressSanitizer, which instruments only
// our code, and the freed memory still holds what it held. Freed memory is scribbled over here,
// so such a use crashes as it does in a release build (where the allocator reuses it).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=4096";
}
#endif

using namespace ulvo;

namespace {

// Holds one row and makes a new one, showing what was chosen, each time the row reports.
template <typename Row> class RebuildingOwner : public QWidget
{
public:
    using Make = std::function<Row *(const QUrl &)>;
    explicit RebuildingOwner(Make make) : m_make(std::move(make))
    {
        new QVBoxLayout(this);
        rebuild({});
    }

    Row *row() const { return m_row; }
    QUrl chosen;

    void rebuild(const QUrl &url)
    {
        chosen = url;
        delete m_row;
        m_row = m_make(url);
        layout()->addWidget(m_row);
    }

private:
    Make m_make;
    QPointer<Row> m_row;
};

// A double click as the desktop delivers it: press, release, double click, release.
void doubleClick(QWidget *target, QPoint at)
{
    const QPointer<QWidget> alive = target;
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    if (alive)
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

template <typename Row>
void chooseByDoubleClickThenClear(RebuildingOwner<Row> &owner, const QString &folder,
                                  const QString &name)
{
    owner.resize(420, 90);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Row *shown = owner.row();
        QTest::mouseClick(shown->selectButton(), Qt::LeftButton);
        QPointer<QFileDialog> dialog = shown->openPanel();
        ASSERT_TRUE(dialog);
        dialog->setDirectory(folder);
        // The file view the dialog shows: its list or its detail view.
        QAbstractItemView *list = nullptr;
        QModelIndex index;
        const auto find = [&] {
            for (QAbstractItemView *view : dialog->template findChildren<QAbstractItemView *>()) {
                const QString id = view->objectName();
                if ((id == QLatin1String("listView") || id == QLatin1String("treeView")) &&
                    view->isVisible())
                    list = view;
            }
            if (!list)
                return false;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; list->model() && row < list->model()->rowCount(root); ++row) {
                if (list->model()->index(row, 0, root).data().toString() == name)
                    index = list->model()->index(row, 0, root);
            }
            return index.isValid();
        };
        QTRY_VERIFY(find());
        doubleClick(list->viewport(), list->visualRect(index).center());
        QTRY_VERIFY(owner.row() != shown);
        EXPECT_EQ(owner.chosen.toLocalFile(), QDir(folder).filePath(name));
        EXPECT_EQ(owner.row()->fileSelectField()->fullText(), QDir(folder).filePath(name));
        QTRY_VERIFY(!dialog);

        shown = owner.row();
        QTest::mouseClick(shown->clearButton(), Qt::LeftButton);
        QTRY_VERIFY(owner.row() != shown);
        EXPECT_TRUE(owner.chosen.isEmpty());
        QTRY_VERIFY(owner.row()->selectButton()->isVisible());
    }
}

class ChooserRowOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile file(folder.filePath(QStringLiteral("client.p12")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir folder;
};

TEST_F(ChooserRowOwnerTest, AFileRowRebuiltByItsOwnerOutlivesNeitherItsDialogNorItsClearButton)
{
    RebuildingOwner<SelectFileView> owner([&owner](const QUrl &url) -> SelectFileView * {
        auto *row = new SelectFileView(url, FileMode::Read);
        QObject::connect(row, &SelectFileView::didSelectFile, &owner,
                         [&owner](const QUrl &chosen) { owner.rebuild(chosen); });
        QObject::connect(row, &SelectFileView::didClearFile, &owner,
                         [&owner] { owner.rebuild({}); });
        return row;
    });
    chooseByDoubleClickThenClear(owner, folder.path(), QStringLiteral("client.p12"));
}

TEST_F(ChooserRowOwnerTest, ACertificateRowRebuiltByItsOwnerOutlivesNeitherItsDialogNorItsClear)
{
    RebuildingOwner<SelectCertificateView> owner(
        [&owner](const QUrl &url) -> SelectCertificateView * {
            auto *row = new SelectCertificateView(url, QString());
            QObject::connect(row, &SelectCertificateView::didSelectCertificate, &owner,
                             [&owner](const QUrl &chosen) { owner.rebuild(chosen); });
            // Both reports of a clear rebuild: the first already takes the row away.
            QObject::connect(row, &SelectCertificateView::passphraseDidChange, &owner,
                             [&owner](const QString &) { owner.rebuild({}); });
            QObject::connect(row, &SelectCertificateView::didClearCertificate, &owner,
                             [&owner] { owner.rebuild({}); });
            return row;
        });
    chooseByDoubleClickThenClear(owner, folder.path(), QStringLiteral("client.p12"));
}

} // namespace
