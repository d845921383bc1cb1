#include "Platform/Qt/QtAlertPresenter.hpp"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tilio {

namespace {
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
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (std::size_t i = 0; i < titles.size(); ++i)
        buttons.push_back(box.addButton(QString::fromStdString(titles[i]),
                                        i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box.setDefaultButton(buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return static_cast<int>(buttons.size()) - 1;
}

std::optional<std::filesystem::path> QtFilePanelPresenter::runOpenPanel(const OpenPanelOptions& options) {
    const QString dir = QString::fromStdString(options.directory.string());
    const QString title = QString::fromStdString(options.title);
    const QString chosen = options.canChooseDirectories
                               ? QFileDialog::getExistingDirectory(nullptr, title, dir)
                               : QFileDialog::getOpenFileName(nullptr, title, dir, filter(options.allowedExtensions));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> QtFilePanelPresenter::runSavePanel(const SavePanelOptions& options) {
    const QString start = QString::fromStdString((options.directory / options.suggestedName).string());
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(options.title), start,
                                                        filter(options.allowedExtensions));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::vector<std::filesystem::path> QtFilePanelPresenter::runOpenPanelForMultipleItems(const OpenPanelOptions& options) {
    QFileDialog dialog(nullptr, QString::fromStdString(options.title), QString::fromStdString(options.directory.string()));
    if (!options.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    if (options.canChooseDirectories) {
        // The system's dialogs pick one folder at most; ours takes several.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        if (options.allowsMultipleSelection)
            for (auto* view : dialog.findChildren<QAbstractItemView*>())
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog.setNameFilter(filter(options.allowedExtensions));
    }
    std::vector<std::filesystem::path> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
    return chosen;
}

}  // namespace tilio
