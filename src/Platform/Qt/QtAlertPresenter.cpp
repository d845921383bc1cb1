/*
 * Shows alerts as QMessageBox and open and save panels as QFileDialog, returning the user's choice
 * as a button index or as paths. The `prepare` overloads configure a dialog from the core options.
 * The private `run` executes it and turns the result into paths, recording the folder of each
 * confirmed panel for the next panel's start. Folder panels with extensions also treat a folder of
 * that extension as one item. When the user enters such a folder it is stored as a dialog property
 * and the dialog is accepted, and `run` prefers that property over the selection.
 */
#include "Platform/Qt/QtAlertPresenter.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tilio {

namespace {
// Name of the dynamic property that holds a bundle chosen by entering it. Its presence after exec
// overrides `selectedFiles`.
constexpr const char* chosenBundleProperty = "tilioChosenBundle";

// {"png", "jpg"} becomes "*.png *.jpg". No extensions give an empty string.
QString filter(const std::vector<std::string>& extensions) {
    if (extensions.empty()) return {};
    QStringList patterns;
    for (const auto& extension : extensions) patterns << "*." + QString::fromStdString(extension);
    return patterns.join(' ');
}
}  // namespace

int QtAlertPresenter::runModal(const Alert& alert) {
    QMessageBox box;
    box.setIcon(alert.style == Alert::Style::critical  ? QMessageBox::Critical
                : alert.style == Alert::Style::warning ? QMessageBox::Warning
                                                       : QMessageBox::Information);
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QPushButton*> buttons;
    // An alert without buttons still gets one, so the index always has a button to refer to.
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (std::size_t i = 0; i < titles.size(); ++i)
        buttons.push_back(box.addButton(QString::fromStdString(titles[i]),
                                        i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box.setDefaultButton(buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    // When no listed button is the one reported clicked, the last index is returned.
    return static_cast<int>(buttons.size()) - 1;
}

// The folder asked for wins over the last confirmed panel's folder, which wins over home.
QString QtFilePanelPresenter::startDirectory(const std::filesystem::path& asked) const {
    if (!asked.empty()) return QString::fromStdString(asked.string());
    return lastDirectory_.isEmpty() ? QDir::homePath() : lastDirectory_;
}

void QtFilePanelPresenter::prepare(QFileDialog& dialog, const OpenPanelOptions& options) const {
    dialog.setWindowTitle(QString::fromStdString(options.title));
    dialog.setDirectory(startDirectory(options.directory));
    if (!options.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    if (options.canChooseDirectories) {
        // The system's dialogs pick one folder at most; ours takes several.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        // These are the item views of the Qt-drawn dialog selected above. Widening their selection
        // mode allows several folders at once.
        if (options.allowsMultipleSelection)
            for (auto* view : dialog.findChildren<QAbstractItemView*>())
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (!options.allowedExtensions.empty()) {
            // A bundle is one item: opening it chooses it instead of showing what it holds.
            dialog.setNameFilter(filter(options.allowedExtensions));
            QStringList suffixes;
            for (const auto& extension : options.allowedExtensions) suffixes << QString::fromStdString(extension);
            // For example, entering "/Apps/Tool.APP" with "app" allowed matches
            // case-insensitively, records "/Apps/Tool.APP" and steps back to "/Apps".
            QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, suffixes](const QString& folder) {
                const QFileInfo bundle(folder);
                if (!suffixes.contains(bundle.suffix(), Qt::CaseInsensitive)) return;
                dialog.setProperty(chosenBundleProperty, bundle.absoluteFilePath());
                // Going back to the parent makes the folder recorded by `run` the one that holds
                // the bundle, not the bundle itself.
                dialog.setDirectory(bundle.absolutePath());
                // Queued so the dialog closes only after the directory change that emitted the
                // signal has finished. The cast reaches `done` through QDialog's public
                // declaration.
                QMetaObject::invokeMethod(&dialog, [&dialog] { static_cast<QDialog&>(dialog).done(QDialog::Accepted); }, Qt::QueuedConnection);
            });
        }
    } else {
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog.setNameFilter(filter(options.allowedExtensions));
    }
}

void QtFilePanelPresenter::prepare(QFileDialog& dialog, const SavePanelOptions& options) const {
    dialog.setWindowTitle(QString::fromStdString(options.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(startDirectory(options.directory));
    // The suggested name is filled in as the file name.
    dialog.selectFile(QString::fromStdString(options.suggestedName));
    if (!options.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    dialog.setNameFilter(filter(options.allowedExtensions));
    // A name typed without the extension still gets it.
    if (!options.allowedExtensions.empty())
        dialog.setDefaultSuffix(QString::fromStdString(options.allowedExtensions.front()));
}

std::vector<std::filesystem::path> QtFilePanelPresenter::run(QFileDialog& dialog) {
    std::vector<std::filesystem::path> chosen;
    // On cancel the result is empty and `lastDirectory_` is left unchanged.
    if (dialog.exec() != QDialog::Accepted) return chosen;
    if (const QVariant bundle = dialog.property(chosenBundleProperty); bundle.isValid()) {
        chosen.emplace_back(bundle.toString().toStdString());
    } else {
        for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
    }
    lastDirectory_ = dialog.directory().absolutePath();
    return chosen;
}

std::optional<std::filesystem::path> QtFilePanelPresenter::runOpenPanel(const OpenPanelOptions& options) {
    // The single-item panel is the multiple-item panel with selection forced to one, so bundle
    // handling stays the same.
    OpenPanelOptions one = options;
    one.allowsMultipleSelection = false;
    auto chosen = runOpenPanelForMultipleItems(one);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::optional<std::filesystem::path> QtFilePanelPresenter::runSavePanel(const SavePanelOptions& options) {
    QFileDialog dialog;
    prepare(dialog, options);
    auto chosen = run(dialog);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::vector<std::filesystem::path> QtFilePanelPresenter::runOpenPanelForMultipleItems(const OpenPanelOptions& options) {
    QFileDialog dialog;
    prepare(dialog, options);
    return run(dialog);
}

}  // namespace tilio
