#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include "Platform/Qt/QtAlertPresenter.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

// A panel opens where the user keeps files, names its button as asked and keeps the extension on a typed name.
TEST(QtFilePanelPresenter, PanelsStartAtHomeWithTheAskedButtonAndExtension) {
    QtFilePanelPresenter presenter;
    OpenPanelOptions importing;
    importing.title = "Import Tilio Backup";
    importing.prompt = "Import";
    importing.allowedExtensions = {"tiliobackup", "json"};
    QFileDialog open;
    presenter.prepare(open, importing);
    EXPECT_EQ(open.directory().absolutePath(), QDir(QDir::homePath()).absolutePath()) << "not the working folder";
    EXPECT_EQ(open.labelText(QFileDialog::Accept), "Import");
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
    EXPECT_EQ(save.defaultSuffix(), "tiliobackup");
    ASSERT_EQ(save.selectedFiles().size(), 1);
    EXPECT_EQ(save.selectedFiles().front(), QDir(QDir::homePath()).absoluteFilePath("Tilio Backup.tiliobackup"));

    QTemporaryDir asked;
    OpenPanelOptions inFolder;
    inFolder.directory = asked.path().toStdString();
    QFileDialog there;
    presenter.prepare(there, inFolder);
    EXPECT_EQ(there.directory().absolutePath(), QDir(asked.path()).absolutePath());
}
