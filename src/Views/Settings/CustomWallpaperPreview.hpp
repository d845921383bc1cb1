#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace tilio {

// The chosen background image as a 96 x 54 thumbnail (a placeholder while it
// loads or when it cannot be read). Under the pointer it dims and offers
// "Select" in its centre and a red delete button on its top trailing corner.
class CustomWallpaperPreview : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString select, deleteLabel, deleteHelp, help;
    };
    CustomWallpaperPreview(QString imagePath, Texts texts, std::function<void()> selectAction,
                           std::function<void()> deleteAction, QWidget* parent = nullptr);
    ~CustomWallpaperPreview() override;

    const QImage& image() const { return image_; }
    bool isHovered() const { return hovered_; }
    QPushButton* selectButton() const { return select_; }
    QPushButton* deleteButton() const { return delete_; }
    void setHovered(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage image_;
    bool hovered_ = false;
    QPushButton* select_;
    QPushButton* delete_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilio
