#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/Menu.hpp"
#include "Views/ContentView/Core/AppTileHitShape.hpp"
#include "Views/ContentView/Core/AppTileMetrics.hpp"

namespace tilio {

class TilePainter;

// One launcher item as a tile: its icon (an application's icon, or a folder's
// mini-icon grid), the name under it, and the pressed and drop-target looks.
// It is painted, not a widget: into cached pictures for the grid's
// application tiles, and afresh for hosted (folder, rename, drag) tiles.
// While the rename editor is requested the label is left out: the editor, a
// text field over the tile, stands in its place.
struct AppTile {
    LaunchItem item;
    std::vector<LaunchItem> previewItems;
    bool isPressed = false;
    bool isDragging = false;
    bool isDropTarget = false;
    bool showsLabel = true;
    AppTileMetrics metrics;
    std::optional<double> renderScale;  // none: the main screen's, else 2
    bool isRenaming = false;
    int renameCommitRequestID = 0;
    std::function<void()> openAction;
    std::function<void()> revealAction;
    std::function<void()> uninstallAction;  // none: no uninstall entry
    std::function<void(std::string)> renameAction;  // none: no rename entry and no editor
    std::function<void()> renameCancelAction;
    std::function<void()> ungroupAction;
    std::string renameDraftName;
    bool isInternalRenaming = false;

    // Compares what changes the picture; actions and rename state take no part.
    bool operator==(const AppTile& other) const;

    double labelHeight() const;
    // The label's measured text width, at most the tile's width.
    double labelHitWidth() const;
    // The rename editor's width: 92 to tile width − 18 points.
    double renameEditorWidth() const;
    // Where the rename editor stands for a tile painted in `frame`: that width, over the label line.
    Rect renameEditorFrame(const Rect& frame) const;
    double resolvedRenderScale() const;
    bool showsRenameEditor() const;
    AppTileHitShape hitShape() const;

    // Paints the tile centred in `frame`.
    void paint(TilePainter& painter, const Rect& frame) const;
    // A picture of exactly `size` points at `scale`.
    Image render(Size size, double scale) const;

    // "Open", "Show in Finder", "Rename", "Uninstall App..." or, for a folder,
    // "Open", "Rename", "Ungroup Folder", in the stored interface language.
    Menu contextMenuContent();
    // The tile's own rename: starts the editor when renaming is allowed.
    void beginRename();
    // Trims the draft; a name goes to renameAction, an empty one to renameCancelAction.
    void commitRename();

    // An item's rasterised icon, from its source path (its URL's path when that is empty).
    static Image icon(const LaunchItem& item, double pointSize, double scale);
    using IconSource = std::function<Image(const LaunchItem&, double pointSize, double scale)>;
    // Where icon() takes icons from; without one, the shared icon cache.
    static void setIconSource(IconSource source);
    // The main screen's backing scale, or 2 without one.
    static double mainScreenScale();
};

// The darkening of a held icon: a folder's glass square, or the icon's own opaque pixels.
struct PressedIconOverlay {
    const LaunchItem& item;
    bool isVisible = false;
    double iconSize = 0;
    double renderScale = 2;

    void paint(TilePainter& painter, const Rect& iconRect) const;
};

}  // namespace tilio
