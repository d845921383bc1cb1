#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Layers/Layer.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

// What a live tile shows. Setting a value equal to the stored one changes
// nothing and tells no one; the callbacks are plain members.
class AppTileHostingModel {
public:
    AppTileHostingModel(LaunchItem item, std::vector<LaunchItem> previewItems, Size size, AppTileMetrics metrics,
                        bool isPressed, bool isDropTarget);

    const LaunchItem item;
    const std::vector<LaunchItem> previewItems;

    Size size() const { return size_; }
    void setSize(Size size);
    const AppTileMetrics& metrics() const { return metrics_; }
    void setMetrics(const AppTileMetrics& metrics);
    bool isPressed() const { return isPressed_; }
    void setPressed(bool pressed);
    bool isDropTarget() const { return isDropTarget_; }
    void setDropTarget(bool dropTarget);
    bool isRenaming() const { return isRenaming_; }
    void setRenaming(bool renaming);
    int renameCommitRequestID() const { return renameCommitRequestID_; }
    void setRenameCommitRequestID(int id);

    std::function<void(const Uuid&, const std::string&)> onRenameItem;
    std::function<void()> onRenameEnded;

    // Called after every change of a value above.
    std::function<void()> onChange;

private:
    void changed();
    Size size_;
    AppTileMetrics metrics_;
    bool isPressed_;
    bool isDropTarget_;
    bool isRenaming_ = false;
    int renameCommitRequestID_ = 0;
};

// A live tile (a folder tile of the grid, the tile under an inline rename) as
// a layer whose picture is drawn again whenever its model changes. Clicks
// never reach it: the grid routes every mouse event itself.
class AppTileHostingView {
public:
    AppTileHostingView(LaunchItem item, std::vector<LaunchItem> previewItems, Size size, AppTileMetrics metrics,
                       bool isPressed = false, bool isDropTarget = false);
    ~AppTileHostingView();

    AppTileHostingModel& model() { return *model_; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }

    void update(bool isPressed);
    void updateDropTarget(bool isDropTarget);
    // The pixels a point its picture is drawn at; a change draws it again.
    void setRenderScale(double scale);
    double renderScale() const { return scale_; }

    // The box under the label where the rename editor sits, in the view's own
    // coordinates; both vertical orientations are counted.
    bool containsRenameInput(Point point) const;

private:
    void redraw();

    std::unique_ptr<AppTileHostingModel> model_;
    std::shared_ptr<Layer> layer_;
    double scale_;
};

}  // namespace tilio
