#include "Platform/Qt/QtAlertPresenter.hpp"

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

}  // namespace tilio
