#pragma once

#include <QPainter>
#include <memory>
#include <vector>

#include "Platform/Qt/LayerCompositor.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/IconCache.hpp"
#include "Views/ContentView/AppKitPagedGridNSView.hpp"
#include "Views/ContentView/AppKitTileImageRenderer.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

namespace tilio::testing {

// The sample applications of the fixture home, scanned once for the program.
inline const std::vector<LaunchItem>& sampleItems() {
    static fixtures::TemporaryFolder folder{"tilio-grid"};
    static const std::vector<LaunchItem> items = [] {
        const auto home = fixtures::SampleHome::write(folder.path());
        return ApplicationScanner(home.roots).scanNow().items;
    }();
    return items;
}

// `count` pages of up to 35 sample items (repeating them, each copy with its own identifier).
inline std::vector<std::vector<LaunchItem>> samplePages(int count, int perPage = 35) {
    std::vector<std::vector<LaunchItem>> pages(count);
    std::size_t next = 0;
    for (auto& page : pages)
        for (int k = 0; k < perPage; ++k) {
            LaunchItem item = sampleItems()[next++ % sampleItems().size()];
            item.id = Uuid::random();
            page.push_back(item);
        }
    return pages;
}

// A paged grid on virtual time, 1512 × 982 points as on the panel of a 14-inch screen.
struct GridFixture {
    ManualScheduler scheduler{100.0};
    std::unique_ptr<AppKitPagedGridNSView> grid;
    std::vector<LaunchItem> opened;
    int emptyTaps = 0;
    std::vector<int> pageChanges;

    explicit GridFixture(double scale = 2) {
        Scheduler::setMain(&scheduler);
        IconCache::setShared(std::make_shared<IconCache>(std::make_shared<QtIconImageReader>(), std::nullopt, scheduler));
        AppKitTileImageRenderer::cache().clear();
        grid = std::make_unique<AppKitPagedGridNSView>(scheduler);
        grid->setBackingScaleOverride(scale);
        grid->resize(1512, 982);
        grid->onOpen = [this](const LaunchItem& item) { opened.push_back(item); };
        grid->onEmptyTap = [this] { ++emptyTaps; };
        grid->onPageChanged = [this](int page) { pageChanges.push_back(page); };
        grid->viewDidMoveToWindow(true);
    }
    ~GridFixture() {
        grid.reset();
        AppKitTileImageRenderer::cache().clear();
        IconCache::setShared(nullptr);
        Scheduler::setMain(nullptr);
    }

    static PagedGridGeometry geometry() { return {7, 5, 1512, 982, 120.96, 220, 854}; }

    void configure(std::vector<std::vector<LaunchItem>> pages, int page = 0,
                   std::optional<PageTurnAnimationRequest> turn = std::nullopt,
                   std::optional<GridCompactionAnimationRequest> compaction = std::nullopt,
                   std::unordered_map<Uuid, std::vector<LaunchItem>> children = {}) {
        AppKitPagedGridNSView::Configuration c;
        c.pages = std::move(pages);
        c.childrenByFolderID = std::move(children);
        c.currentPage = page;
        c.geometry = geometry();
        c.isReorderingEnabled = false;
        c.pageTurnAnimationRequest = turn;
        c.compactionAnimationRequest = compaction;
        grid->configure(c);
    }

    // The centre of slot `k` of the page shown, in the grid's coordinates.
    Point slotCentre(int k) const { return {grid->tileX(k), grid->tileY(k)}; }
    // The icon's centre: the frame's centre sits on the icon too, a little below its middle.
    Point iconCentre(int k) const { return {grid->tileX(k), grid->tileY(k) - 10}; }

    double containerX() const { return grid->containerLayer().presentation().position.x; }

    // The grid drawn at `scale` over a dark wallpaper-like gradient.
    QImage picture(double scale) {
        QImage image(QSize(1512, 982) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        QPainter painter(&image);
        QLinearGradient wallpaper(0, 0, 1512, 982);
        wallpaper.setColorAt(0, QColor(38, 62, 104));
        wallpaper.setColorAt(1, QColor(92, 44, 86));
        painter.fillRect(QRectF(0, 0, 1512, 982), wallpaper);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        LayerCompositor::renderContents(painter, grid->layer(), scheduler.now());
        painter.end();
        return image;
    }
};

}  // namespace tilio::testing
