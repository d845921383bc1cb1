/*
 * Measures, paints and rasterises one launcher tile, and builds its context menu and rename flow.
 * The icon and the label line are stacked and centred in the frame with a 5-point gap. paint and
 * renameEditorFrame compute that stack the same way, so a layout change must be made in both.
 * Icons come from an installed source, or from the shared icon cache otherwise: icon() asks it for
 * a kept raster, while the tile's own drawing asks for a transient one. beginRename fills the
 * draft and turns on internal renaming; commitRename turns it off and sends the trimmed draft on.
 */
#include "Views/ContentView/AppTile.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "Platform/Files/Url.hpp"
#include "Platform/Qt/TilePainter.hpp"
#include "Stores/IconCache.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/ContentView/Core/TileImageKey.hpp"
#include "Views/ContentView/FolderGlassBackground.hpp"
#include "Views/ContentView/FolderPreviewIcon.hpp"

namespace tilio {

namespace {
// A string of only whitespace gives an empty string; "  Mail \n" gives "Mail".
std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}
}  // namespace

bool AppTile::operator==(const AppTile& o) const {
    return item == o.item && previewItems == o.previewItems && isPressed == o.isPressed &&
           isDragging == o.isDragging && isDropTarget == o.isDropTarget && showsLabel == o.showsLabel &&
           metrics == o.metrics && renderScale == o.renderScale && isRenaming == o.isRenaming &&
           renameCommitRequestID == o.renameCommitRequestID;
}

double AppTile::mainScreenScale() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    // With no primary screen the scale falls back to 2.
    return 2;
}

namespace {
AppTile::IconSource& iconSource() {
    // One source for all tiles; setting an empty function brings back the icon cache.
    static AppTile::IconSource source;
    return source;
}
}  // namespace

void AppTile::setIconSource(IconSource source) { iconSource() = std::move(source); }

namespace {
std::string iconPath(const LaunchItem& item) {
    // sourcePath wins; if it is empty the URL's file path is used, and with neither an empty path
    // goes to the cache.
    std::string path = item.sourcePath;
    if (path.empty())
        if (auto file = Url::filePath(item.url)) path = file->string();
    return path;
}

// The tile's own icon is drawn once into its picture and need not stay in memory.
Image drawnIcon(const LaunchItem& item, double pointSize, double scale) {
    if (const auto& source = iconSource()) return source(item, pointSize, scale);
    return IconCache::shared().transientIcon(iconPath(item), pointSize, scale);
}
}  // namespace

Image AppTile::icon(const LaunchItem& item, double pointSize, double scale) {
    if (const auto& source = iconSource()) return source(item, pointSize, scale);
    return IconCache::shared().rasterizedIcon(iconPath(item), pointSize, scale);
}

double AppTile::labelHeight() const { return TilePainter::lineHeight(metrics.labelFontSize); }

double AppTile::labelHitWidth() const {
    // The text width is rounded up (57.2 becomes 58) and capped at the tile width: text 130 wide
    // in a 100-wide tile gives 100.
    return std::min(metrics.tileWidth, std::ceil(TilePainter::textWidth(tileName(item), metrics.labelFontSize)));
}

double AppTile::renameEditorWidth() const {
    // The tile-width limit is applied last, so it wins: with label width 50 and tile width 100,
    // max(92, 74) = 92, then min(92, 82) = 82.
    return std::min(std::max(92.0, labelHitWidth() + 24), metrics.tileWidth - 18);
}

Rect AppTile::renameEditorFrame(const Rect& frame) const {
    const double lh = labelHeight();
    // Same stack as paint. With midY 50, iconSize 60 and lh 16, the top is 9.5 and labelTop is
    // 74.5; the editor sits 2 above that and is 4 taller than the label line.
    const double labelTop = frame.midY() - (metrics.iconSize + 5 + lh) / 2 + metrics.iconSize + 5;
    const double w = renameEditorWidth();
    return {frame.midX() - w / 2, labelTop - 2, w, lh + 4};
}

double AppTile::resolvedRenderScale() const { return renderScale ? *renderScale : mainScreenScale(); }

bool AppTile::showsRenameEditor() const {
    // Either rename flag shows the editor, but never without renameAction, while dragging, or with
    // the label hidden.
    return renameAction && (isRenaming || isInternalRenaming) && !isDragging && showsLabel;
}

AppTileHitShape AppTile::hitShape() const {
    return {metrics.iconSize, metrics.labelSpacing, labelHeight(), labelHitWidth()};
}

void AppTile::paint(TilePainter& painter, const Rect& frame) const {
    const double i = metrics.iconSize;
    const double lh = labelHeight();
    const double scale = resolvedRenderScale();
    // The icon and the label line, centred together; the stack's gap is always 5.
    const double top = frame.midY() - (i + 5 + lh) / 2;
    const Rect iconRect{frame.midX() - i / 2, top, i, i};
    if (item.kind == LaunchItemKind::folder) {
        FolderPreviewIcon{previewItems, isDropTarget, i, true}.paint(painter, iconRect.origin, scale);
    } else {
        // The glass is drawn slightly larger than the icon: an icon of 102 gets glass of 104.
        if (isDropTarget) FolderGlassBackground{i * 104 / 102, std::nullopt, true}.paint(painter, iconRect.center());
        const double side = IconCache::side(i);
        painter.drawImage({iconRect.midX() - side / 2, iconRect.midY() - side / 2, side, side},
                          drawnIcon(item, i, scale));
    }
    // The pressed darkening is left out while the tile is a drop target.
    PressedIconOverlay{item, isPressed && !isDropTarget, i, scale}.paint(painter, iconRect);
    // The stack's top already counts the label height, so skipping the label keeps the icon in the
    // same place.
    if (showsRenameEditor() || !showsLabel || isDragging) return;  // a hidden label keeps its place
    TilePainter::TextStyle style;
    style.pixelSize = metrics.labelFontSize;
    painter.drawLabel(tileName(item), {frame.minX(), iconRect.maxY() + 5, frame.width(), lh}, style);
}

Image AppTile::render(Size size, double scale) const {
    TilePainter painter(size, scale);
    paint(painter, {0, 0, size.width, size.height});
    return painter.finish();
}

void PressedIconOverlay::paint(TilePainter& painter, const Rect& iconRect) const {
    if (!isVisible) return;
    if (item.kind == LaunchItemKind::folder) {
        // The folder's darkened square is 82/102 of the icon size (102 gives 82), with corner
        // radius 0.3 × icon size, at 20% black.
        const double side = iconSize * 82 / 102;
        painter.fill(ContinuousRoundedRect({iconRect.midX() - side / 2, iconRect.midY() - side / 2, side, side},
                                           0.3 * iconSize),
                     QColor::fromRgbF(0, 0, 0, 0.2f));
        return;
    }
    const double side = IconCache::side(iconSize);
    // Darkens only the icon's opaque pixels, at 22% black, using the icon from icon().
    painter.fillThroughMask({iconRect.midX() - side / 2, iconRect.midY() - side / 2, side, side},
                            AppTile::icon(item, iconSize, renderScale), QColor::fromRgbF(0, 0, 0, 0.22f));
}

Menu AppTile::contextMenuContent() {
    // Each entry calls its action only if it is set, so an empty action gives an entry that does
    // nothing.
    auto entry = [](const char* title, std::function<void()> action) {
        MenuItem menuItem;
        menuItem.title = TilioL10n::localizedString(title);
        menuItem.action = [action = std::move(action)](const MenuItem&) {
            if (action) action();
        };
        return menuItem;
    };
    Menu menu;
    menu.items.push_back(entry("Open", openAction));
    const bool folder = item.kind == LaunchItemKind::folder;
    // "Show in Finder" is added whenever the item is not a folder, even without a reveal action.
    if (!folder) menu.items.push_back(entry("Show in Finder", revealAction));
    // The Rename action holds this tile by pointer, so the tile must outlive the menu.
    if (renameAction) menu.items.push_back(entry("Rename", [this] { beginRename(); }));
    if (folder) {
        menu.items.push_back(MenuItem::separator());
        if (ungroupAction) menu.items.push_back(entry("Ungroup Folder", ungroupAction));
    } else if (uninstallAction) {
        menu.items.push_back(MenuItem::separator());
        menu.items.push_back(entry("Uninstall App...", uninstallAction));
    }
    return menu;
}

void AppTile::beginRename() {
    // Without renameAction neither the draft nor the flag changes.
    if (!renameAction) return;
    renameDraftName = tileName(item);
    isInternalRenaming = true;
}

void AppTile::commitRename() {
    isInternalRenaming = false;
    // The draft is stored trimmed; a draft of only whitespace ends as a cancel.
    renameDraftName = trimmed(renameDraftName);
    if (!renameDraftName.empty()) {
        if (renameAction) renameAction(renameDraftName);
    } else if (renameCancelAction) {
        renameCancelAction();
    }
}

}  // namespace tilio
