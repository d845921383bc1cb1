/*
 * Tests QtFilePanelPresenter, declared in the QtAlertPresenter header. It sets up a QFileDialog
 * from OpenPanelOptions or SavePanelOptions and can run it as an open panel. The first test calls
 * prepare on dialogs it owns and reads their settings back. The second runs a real modal open
 * panel. A zero-delay timer, firing inside the modal loop, finds the dialog's list view and
 * double-clicks entries as a user would, then checks which paths the presenter returns.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Platform/Qt/QtAlertPresenter.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

// A panel opens where the user keeps files, names its button as asked and keeps the extension on a typed name.
TEST(QtFilePanelPresenter, PanelsStartAtHomeWithTheAskedButtonAndExtension) {
    QtFilePanelPresenter presenter;
    OpenPanelOptions importing;
    importing.title = "Import Tilio Backup";
    importing.prompt = "Import";
    // Two extensions are expected to join into a single name filter of wildcards.
    importing.allowedExtensions = {"tiliobackup", "json"};
    QFileDialog open;
    presenter.prepare(open, importing);
    // Both sides go through absolutePath, so differently spelt forms of the same folder compare
    // equal.
    EXPECT_EQ(open.directory().absolutePath(), QDir(QDir::homePath()).absolutePath()) << "not the working folder";
    EXPECT_EQ(open.labelText(QFileDialog::Accept), "Import");
    // With neither directories nor multiple selection asked for here, a single existing file is
    // expected.
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open.nameFilters(), QStringList{"*.tiliobackup *.json"});

    SavePanelOptions exporting;
    exporting.title = "Export Tilio Backup";
    exporting.prompt = "Export";
    exporting.suggestedName = "Tilio Backup.tiliobackup";
    exporting.allowedExtensions = {"tiliobackup"};
    QFileDialog save;
    presenter.prepare(save, exporting);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save.labelText(QFileDialog::Accept), "Export");
    // The extension becomes the dialog's default suffix, which QFileDialog adds to a typed name
    // that lacks one.
    EXPECT_EQ(save.defaultSuffix(), "tiliobackup");
    ASSERT_EQ(save.selectedFiles().size(), 1);
    // The suggested name is preselected inside the home folder, as an absolute path.
    EXPECT_EQ(save.selectedFiles().front(), QDir(QDir::homePath()).absoluteFilePath("Tilio Backup.tiliobackup"));

    QTemporaryDir asked;
    OpenPanelOptions inFolder;
    // An explicit directory is expected to win over the home folder.
    inFolder.directory = asked.path().toStdString();
    QFileDialog there;
    presenter.prepare(there, inFolder);
    EXPECT_EQ(there.directory().absolutePath(), QDir(asked.path()).absolutePath());
}

// "Add App..." once showed a bundle's Contents folder when the user opened it.
TEST(QtFilePanelPresenter, OpeningABundleChoosesItAndAPlainFolderIsEntered) {
    // A QApplication must exist before any dialog is made and before activeModalWidget is polled.
    tilio::testing::qtTestApplication();
    QTemporaryDir root;
    // mkpath also makes the parent folders. Folders ending in .app match allowedExtensions and
    // hold a Contents folder inside.
    QDir(root.path()).mkpath("Notes.app/Contents");
    QDir(root.path()).mkpath("Utilities/Chess.app/Contents");
    QtFilePanelPresenter presenter;
    OpenPanelOptions options;
    options.allowedExtensions = {"app"};
    // Directories may be chosen here, so a double-click could either enter a folder or choose it.
    // The test expects bundles chosen and plain folders entered.
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.directory = root.path().toStdString();

    // Double-clicks an entry of the dialog's list as a user would, once it is listed.
    auto openEntry = [](const QString& name) {
        QFileDialog* dialog = nullptr;
        QAbstractItemView* list = nullptr;
        QModelIndex index;
        // Processes events until the modal dialog is up and its list, which QFileSystemModel fills
        // asynchronously, shows the entry. The ASSERT below catches an entry that never appears.
        tilio::testing::processEventsUntil([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return false;
            // Finds the file list by its object name in the widget-based dialog.
            list = dialog->findChild<QListView*>("listView");
            if (!list || !list->model()) return false;
            const QModelIndex rootIndex = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(rootIndex); ++row) {
                index = list->model()->index(row, 0, rootIndex);
                if (index.data().toString() == name) return true;
            }
            return false;
        });
        // An ASSERT in a lambda returns only from the lambda, so a failed step still lets the
        // remaining steps and the closing code run.
        ASSERT_TRUE(index.isValid() && index.data().toString() == name) << name.toStdString() << " never listed";
        const QPoint centre = list->visualRect(index).center();
        // A click first selects the entry, as a user's would, before the double-click opens it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        tilio::testing::writeScreenshot(dialog->grab(), "file-panel-bundle-selected");
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    };
    // Each case lists the entries opened in order and the path expected. The second case enters a
    // plain folder first.
    const std::pair<std::vector<QString>, std::string> cases[] = {
        {{"Notes.app"}, "Notes.app"},
        {{"Utilities", "Chess.app"}, "Utilities/Chess.app"},
    };
    for (const auto& [steps, chosen] : cases) {
        SCOPED_TRACE(chosen);
        // Queued on the event loop, so it runs once the dialog's modal loop is spinning inside
        // runOpenPanelForMultipleItems. steps is copied into the capture.
        QTimer::singleShot(0, [&, steps = steps] {
            for (const QString& step : steps) openEntry(step);
            // A panel that did not take the bundle is closed so the test can fail instead of waiting.
            tilio::testing::processEventsUntil([] { return !QApplication::activeModalWidget(); });
            if (auto* left = qobject_cast<QDialog*>(QApplication::activeModalWidget())) left->reject();
        });
        // Blocks in the dialog's modal loop while the queued timer drives it.
        auto picked = presenter.runOpenPanelForMultipleItems(options);
        ASSERT_EQ(picked.size(), 1u) << "the panel showed what the bundle holds";
        // The expected path is the temporary root joined with the chosen relative path.
        EXPECT_EQ(picked.front(), std::filesystem::path(root.path().toStdString()) / chosen);
    }
}
