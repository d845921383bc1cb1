#include "Platform/Qt/LayerWidget.hpp"

#include <QApplication>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>
#include <set>

#include "Platform/Images/ImageFilterStage.hpp"
#include "Platform/Memory/LargeBlockAllocator.hpp"
#include "Platform/Qt/QtImage.hpp"

#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Qt/LayerAnimationDriver.hpp"
#include "Platform/Qt/LayerCompositor.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/RowBands.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

namespace {

// The stage that blurs widget pictures, shared by every layer widget.
ImageFilterStage& blurStage() {
    static ImageFilterStage stage(nullptr, 4);
    return stage;
}

bool isPlacementKey(const std::string& key) {
    return key == LayerKey::position || key == LayerKey::opacity || key == LayerKey::transform;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect paintedRect(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width() && qAlpha(row[x]) == 0) ++x;
        if (x == image.width()) continue;
        int last = image.width() - 1;
        while (qAlpha(row[last]) == 0) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A transparent image to draw into. A large one is fresh pages that read as zero; drawing reads
// them before it writes, so each would be faulted twice: as the shared zero page, then again to be
// written. They are faulted once, written, here.
QImage freshBuffer(QSize pixels) {
    QImage buffer = QtImage::blank(pixels);
    const auto bytes = std::size_t(buffer.sizeInBytes());
    if (bytes >= largeBlockPageBytes && ::madvise(buffer.bits(), bytes, MADV_POPULATE_WRITE) != 0)
        buffer.fill(Qt::transparent);
    return buffer;
}

// The rectangles of `image` holding all its drawn pixels, each with a row and
// a column of empty pixels around it where the image goes on; null when they
// cover most of the image. Drawn one by one, smoothed or not, they give the
// pixels of the whole image for the work of their area.
std::optional<std::vector<QRect>> paintedPieces(const QImage& image) {
    constexpr int gap = 3;  // empty lines parting two pieces
    const int width = image.width(), height = image.height();
    std::vector<QRect> pieces;
    std::vector<std::uint8_t> columns(std::size_t(std::max(width, 0)));
    auto alphaOf = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    std::int64_t area = 0;
    for (int y = 0; y < height;) {
        std::fill(columns.begin(), columns.end(), std::uint8_t(0));
        int top = -1, bottom = -1, empty = 0;
        for (; y < height; ++y) {
            const QRgb* row = alphaOf(y);
            std::uint8_t any = 0;
            for (int x = 0; x < width; ++x) {
                const auto alpha = std::uint8_t(qAlpha(row[x]));
                columns[std::size_t(x)] |= alpha;
                any |= alpha;
            }
            if (any) {
                if (top < 0) top = y;
                bottom = y;
                empty = 0;
            } else if (top >= 0 && ++empty >= gap) {
                break;
            }
        }
        if (top < 0) break;
        for (int x = 0; x < width;) {
            while (x < width && !columns[std::size_t(x)]) ++x;
            if (x == width) break;
            int left = x, right = x;
            for (int blank = 0; x < width && blank < gap; ++x) {
                if (columns[std::size_t(x)]) {
                    right = x;
                    blank = 0;
                } else {
                    ++blank;
                }
            }
            const QRect piece = QRect(QPoint(left - 1, top - 1), QPoint(right + 1, bottom + 1)).intersected(image.rect());
            area += std::int64_t(piece.width()) * piece.height();
            pieces.push_back(piece);
        }
    }
    if (area * 4 > std::int64_t(width) * height * 3) return std::nullopt;
    return pieces;
}

// An image with the pieces of it worth drawing.
struct PiecedImage {
    QImage image;  // null once compacted
    QSize size;    // of the whole image, in pixels
    std::optional<std::vector<QRect>> pieces;  // null: all of it
    std::vector<QImage> pieceImages;           // once compacted: each piece on its own

    PiecedImage() = default;
    explicit PiecedImage(QImage picture) : image(std::move(picture)), size(image.size()), pieces(paintedPieces(image)) {}
    bool isNull() const { return image.isNull() && pieceImages.empty(); }
    bool isCompacted() const { return image.isNull() && !pieceImages.empty(); }

    // Keeps copies of the pieces only and lets the whole image go; false when there are no pieces
    // to keep apart, as they cover most of the image.
    bool compact() {
        if (isCompacted()) return true;
        if (!pieces || image.isNull()) return false;
        pieceImages.reserve(pieces->size());
        for (const QRect& r : *pieces) pieceImages.push_back(image.copy(r));
        image = {};
        return true;
    }
    std::size_t bytes() const {
        auto total = std::size_t(image.sizeInBytes());
        for (const QImage& piece : pieceImages) total += std::size_t(piece.sizeInBytes());
        return total;
    }

    // Draws the image stretched over `place`.
    void draw(QPainter& painter, const QRectF& place) const {
        if (!pieces) {
            paintInRowBands(painter, place, [&] { painter.drawImage(place, image); });
            return;
        }
        const double sx = place.width() / size.width(), sy = place.height() / size.height();
        for (std::size_t i = 0; i < pieces->size(); ++i) {
            const QRect& r = (*pieces)[i];
            const QRectF target(place.x() + r.x() * sx, place.y() + r.y() * sy, r.width() * sx, r.height() * sy);
            paintInRowBands(painter, target, [&] { drawPiece(painter, target, i); });
        }
    }

    // Draws the image stretched over `place` where it meets `rows` (device
    // pixels), to which the painter clips and which Qt would not hand on.
    void drawInRows(QPainter& painter, const QRectF& place, const QRect& rows) const {
        if (!pieces) {
            painter.drawImage(place, image);
            return;
        }
        const QTransform toDevice = painter.deviceTransform();
        const double sx = place.width() / size.width(), sy = place.height() / size.height();
        for (std::size_t i = 0; i < pieces->size(); ++i) {
            const QRect& r = (*pieces)[i];
            const QRectF target(place.x() + r.x() * sx, place.y() + r.y() * sy, r.width() * sx, r.height() * sy);
            // A margin for smoothing, which may touch the pixel next to the target.
            if (toDevice.mapRect(target).toAlignedRect().adjusted(-2, -2, 2, 2).intersects(rows))
                drawPiece(painter, target, i);
        }
    }

private:
    void drawPiece(QPainter& painter, const QRectF& target, std::size_t i) const {
        if (pieceImages.empty()) painter.drawImage(target, image, QRectF((*pieces)[i]));
        else painter.drawImage(target, pieceImages[i]);
    }
};

}  // namespace

// Draws the widget and its children with the layer's presented opacity and
// transform (about the widget's top left, where the layer's anchor lies) and
// the widget's blur, from a kept picture when the content allows.
class LayerWidgetEffect final : public QGraphicsEffect {
public:
    LayerWidgetEffect(LayerWidget& widget, const Layer& layer) : QGraphicsEffect(&widget), widget_(widget), layer_(layer) {}
    ~LayerWidgetEffect() override { watchDescendants(false); }

    QRectF boundingRectFor(const QRectF& rect) const override {
        const LayerState state = layer_.presentation();
        return rect.united(qt::toQt(state.transform).mapRect(rect));
    }
    void refresh() { updateBoundingRect(); }
    void contentChanged() {
        // Compacted, the picture had let its buffer go; changed on screen, it is taken again at the
        // next frame moved or faded, as the dismissal starts. The buffer's pages are faulted in off the
        // main thread meanwhile, so that frame does not wait for them.
        const bool fillBuffer = picture_.image.isCompacted() && buffer_.isNull() && widget_.isVisible();
        const qreal scale = picture_.scale;
        watchDescendants(false);
        picture_ = {};
        ++generation_;
        if (fillBuffer) prepareBuffer(scale);
    }
    // Drawn directly again: nothing is kept, or with `keepPicture` only the picture and the buffer.
    void release(bool keepPicture) {
        if (!keepPicture || picture_.forBlur || picture_.image.isNull()) {
            contentChanged();
            if (!keepPicture) buffer_ = {};
            return;
        }
        // The blurred steps are not worth their memory at rest.
        ++generation_;
        picture_.blurred.clear();
        picture_.requested.clear();
        picture_.source = {};
    }
    // Keeps only the drawn pieces of a picture kept at rest, where they are a small part of it, and
    // lets the buffer go; else nothing is kept.
    void compact() {
        if (picture_.forBlur || !picture_.image.compact()) contentChanged();
        buffer_ = {};
    }
    // The picture's and the buffer's, which the whole picture shares.
    std::size_t pictureBytes() const {
        const bool shared = !buffer_.isNull() && buffer_.constBits() == picture_.image.image.constBits();
        return picture_.image.bytes() + (shared ? 0 : std::size_t(buffer_.sizeInBytes()));
    }
    bool hasPicture(qreal scale) const {
        return !picture_.image.isNull() && picture_.scale == scale && picture_.size == widget_.size();
    }
    void preparePicture(qreal scale) {
        if (!hasPicture(scale)) takePicture(scale, false);
    }

protected:
    void draw(QPainter* painter) override {
        const LayerState state = layer_.presentation();
        const double blur = widget_.contentBlurRadius();
        if (state.transform.isIdentity() && state.opacity >= 1 && blur <= 0) {
            drawSource(painter);
            return;
        }
        painter->save();
        painter->setOpacity(painter->opacity() * std::clamp(state.opacity, 0.0, 1.0));
        painter->setTransform(qt::toQt(state.transform), true);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, !state.transform.isIdentity());
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (!isSteady()) {
            contentChanged();
            renderIntoBuffer(scale);
            painter->drawImage(QRectF(QPointF(), QSizeF(widget_.size())), buffer_);
        } else {
            // A blur works on the whole picture, which a compacted one no longer holds.
            if (!hasPicture(scale) || (blur > 0 && picture_.image.isCompacted())) takePicture(scale, blur > 0);
            drawPicture(*painter, blur);
        }
        painter->restore();
    }

    // Child widgets are drawn into the kept picture too. What changes how they look
    // reaches them as an event (input, focus, showing, a new size or place, a timer,
    // a hover for widgets that ask for hover events) or shows in a layer widget among
    // them, which says so itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!taking_ && watched != &widget_ && watched->isWidgetType() &&
            changesLook(*static_cast<QWidget*>(watched), *event) &&
            widget_.isAncestorOf(static_cast<QWidget*>(watched))) {
            contentChanged();
            widget_.update();
        }
        return false;
    }

private:
    // The widget's drawing, cut to what it paints plus room for a blur to spread.
    struct Picture {
        PiecedImage image;
        QPointF origin;  // of `image`, in the widget's coordinates
        qreal scale = 0;
        QSize size;
        bool forBlur = false;               // cut to what is drawn
        Image source;                       // `image` for the blur stage
        std::map<int, PiecedImage> blurred; // by step
        std::set<int> requested;
    };

    static bool changesLook(const QWidget& widget, const QEvent& event) {
        switch (event.type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::MetaCall:
        case QEvent::DeferredDelete:
        case QEvent::Show:  // a widget shown or hidden on its own gets ShowToParent or HideToParent too;
        case QEvent::Hide:  // these come with the window
        case QEvent::HoverMove:
        case QEvent::Enter:
        case QEvent::Leave:  // a widget that looks different under the pointer asks for hover events
        case QEvent::InputMethodQuery:  // asks, changes nothing
            return false;
        case QEvent::MouseMove:  // without a button held, a move shows as a hover or in layers
            return static_cast<const QMouseEvent&>(event).buttons() != Qt::NoButton;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
            return !widget.palette().isEqual(QPalette::Active, QPalette::Inactive);
        default:
            return true;
        }
    }

    // Watched while a picture holds their drawing.
    void watchDescendants(bool watch) {
        if (watch == watching_ || !qApp) return;
        watching_ = watch;
        if (watch) qApp->installEventFilter(this);
        else qApp->removeEventFilter(this);
    }

    // Nothing inside moves on its own.
    bool isSteady() const {
        const double now = layer_.now();
        for (const auto& sublayer : layer_.sublayers())
            if (sublayer->isAnimating(now)) return false;
        for (const auto& key : layer_.animationKeys()) {
            const LayerAnimation* animation = layer_.animation(key);
            if (!isPlacementKey(animation->keyPath) && !animation->hasEnded(now)) return false;
        }
        return true;
    }

    QSize bufferPixels(qreal scale) const {
        return (QSizeF(widget_.size()) * scale).toSize().expandedTo({1, 1});
    }

    // A buffer for the next picture, made in the background; dropped when one was made meanwhile
    // or the widget was hidden, which is parked with its memory given back.
    void prepareBuffer(qreal scale) {
        const QSize pixels = bufferPixels(scale);
        Scheduler::main().background(
            TaskPriority::utility, [pixels] { return freshBuffer(pixels); },
            [this, alive = std::weak_ptr<char>(alive_)](QImage buffer) {
                if (!alive.expired() && buffer_.isNull() && widget_.isVisible()) buffer_ = std::move(buffer);
            });
    }

    // Draws the widget with its children into the buffer, which is reused while its size stays.
    void renderIntoBuffer(qreal scale) {
        const QSize pixels = bufferPixels(scale);
        if (buffer_.size() != pixels) buffer_ = freshBuffer(pixels);
        else buffer_.fill(Qt::transparent);
        buffer_.setDevicePixelRatio(scale);
        taking_ = true;
        widget_.render(&buffer_, QPoint(), QRegion(), QWidget::DrawChildren);
        taking_ = false;
    }

    // Draws the widget with its children into the kept buffer. A picture for a blur keeps
    // only what is drawn, with room for the blur to spread, and lets the buffer go.
    void takePicture(qreal scale, bool forBlur) {
        picture_ = {};  // the buffer is drawn into again only once nothing else holds it
        renderIntoBuffer(scale);
        watchDescendants(true);
        picture_.scale = scale;
        picture_.size = widget_.size();
        picture_.forBlur = forBlur;
        if (!forBlur) {
            picture_.image = PiecedImage(buffer_);
            return;
        }
        const int room = int(std::ceil(spread * scale));
        QRect cut = paintedRect(buffer_);
        if (!cut.isEmpty()) cut = cut.adjusted(-room, -room, room, room).intersected(buffer_.rect());
        // Whole points, so the picture sits on the pixel grid at any scale.
        const int step = std::max(1, int(std::lround(scale)));
        cut.setLeft(cut.left() / step * step);
        cut.setTop(cut.top() / step * step);
        QImage kept = cut.isEmpty() ? QImage() : buffer_.copy(cut);
        buffer_ = {};
        if (kept.isNull()) {
            kept = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            kept.fill(Qt::transparent);
        }
        kept.setDevicePixelRatio(scale);
        picture_.image = PiecedImage(std::move(kept));
        picture_.origin = QPointF(cut.topLeft()) / scale;
    }

    // A step's blurred picture, asked for once; null until it is ready.
    const PiecedImage& blurredStep(int step) {
        static const PiecedImage none;
        if (step <= 0) return picture_.image;
        if (auto it = picture_.blurred.find(step); it != picture_.blurred.end()) return it->second;
        if (picture_.requested.insert(step).second) {
            if (picture_.source.isNull()) picture_.source = QtImage::fromQImage(picture_.image.image);
            const double pixels = step * LayerWidget::blurStep * picture_.scale;
            // A wide blur hides the detail lost by working on a smaller picture.
            const int reduction = std::max(1, int(pixels / 2.5));
            blurStage().filter({picture_.source, pixels, {}, reduction},
                               [this, generation = generation_, step, alive = std::weak_ptr<char>(alive_)](Image result) {
                                   if (alive.expired() || generation != generation_) return;
                                   picture_.blurred[step] = PiecedImage(QtImage::wrap(result).copy());
                                   widget_.lookChanged();
                               });
        }
        return none;
    }

    void drawPicture(QPainter& painter, double blur) {
        const QRectF place(picture_.origin, QSizeF(picture_.image.size) / picture_.scale);
        const double steps = std::max(blur, 0.0) / LayerWidget::blurStep;
        int lower = int(std::floor(steps));
        const double mix = steps - lower;
        while (lower > 0 && blurredStep(lower).isNull()) --lower;
        const PiecedImage& base = blurredStep(lower);
        const PiecedImage* over = nullptr;
        if (mix > 0.001) {
            const PiecedImage& upper = blurredStep(int(std::floor(steps)) + 1);
            if (!upper.isNull()) over = &upper;
        }
        // Blurred pictures are smaller and always drawn stretched.
        const bool smoothBase = lower > 0 || painter.testRenderHint(QPainter::SmoothPixmapTransform);
        const double overOpacity = painter.opacity() * mix;
        const bool parallel = paintInParallelBands(painter, place, [&](QPainter& band, const QRect& rows) {
            band.setRenderHint(QPainter::SmoothPixmapTransform, smoothBase);
            base.drawInRows(band, place, rows);
            if (over) {
                band.setRenderHint(QPainter::SmoothPixmapTransform);
                band.setOpacity(overOpacity);
                over->drawInRows(band, place, rows);
            }
        });
        if (parallel) return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothBase);
        base.draw(painter, place);
        if (over) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setOpacity(overOpacity);
            over->draw(painter, place);
        }
    }

    static constexpr double spread = 12;  // points around the drawing a blur may reach

    LayerWidget& widget_;
    const Layer& layer_;
    Picture picture_;
    QImage buffer_;  // what the widget drew, reused from picture to picture
    bool taking_ = false;
    bool watching_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

LayerWidget::LayerWidget(QWidget* parent) : QWidget(parent), layer_(Layer::make()) {
    LayerTransaction::withoutActions([&] { layer_->setAnchorPoint({0, 0}); });
    // A view's own layer does not animate its geometry by itself.
    layer_->setActions(Layer::nullActions({LayerKey::position, LayerKey::bounds, LayerKey::frame, LayerKey::opacity,
                                           LayerKey::transform, LayerKey::hidden, LayerKey::contents,
                                           LayerKey::sublayers, LayerKey::backgroundColor}));
    layer_->setHost(this);
    effect_ = new LayerWidgetEffect(*this, *layer_);
    effect_->setEnabled(false);
    setGraphicsEffect(effect_);
    syncFrame();
}

LayerWidget::~LayerWidget() {
    // A window closes in QWidget's destructor and asks the effect for its bounds, which reads the layer.
    setGraphicsEffect(nullptr);
    layer_->setHost(nullptr);
}

bool LayerWidget::isDrawnThroughLayer() const { return effect_->isEnabled(); }

void LayerWidget::layerTreeNeedsDisplay() {
    effect_->contentChanged();
    lookChanged();
    syncEffect();
}

void LayerWidget::layerTreePlacementChanged() {
    lookChanged();
    syncEffect();
}

void LayerWidget::setContentBlurRadius(double radius) {
    radius = std::max(radius, 0.0);
    if (radius == blurRadius_) return;
    blurRadius_ = radius;
    lookChanged();
    syncEffect();
}

void LayerWidget::lookChanged() {
    update();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* layered = qobject_cast<LayerWidget*>(ancestor)) layered->effect_->contentChanged();
}

void LayerWidget::layerTreeDidAddAnimation() {
    LayerAnimationDriver::shared().watch(this, [this] { return tick(); });
    syncEffect();
}

bool LayerWidget::tick() {
    const double now = layer_->now();
    const bool running = layer_->isAnimating(now);
    if (!running) layer_->removeFinishedAnimations(now);
    syncEffect();
    if (effect_->isEnabled()) effect_->refresh();
    lookChanged();
    return running;
}

void LayerWidget::syncEffect() {
    const LayerState state = layer_->presentation();
    const bool needed = !state.transform.isIdentity() || state.opacity < 1 || blurRadius_ > 0 ||
                        layer_->isAnimating(layer_->now(), false);
    if (needed == effect_->isEnabled()) return;
    effect_->setEnabled(needed);
    if (!needed) effect_->release(keepsPictureAtRest_);
}

void LayerWidget::setKeepsPictureAtRest(bool keeps) {
    keepsPictureAtRest_ = keeps;
    if (!keeps && !effect_->isEnabled()) effect_->release(false);
}

void LayerWidget::preparePicture() { effect_->preparePicture(devicePixelRatioF()); }

void LayerWidget::compactPicture() {
    if (!effect_->isEnabled()) effect_->compact();
}

std::size_t LayerWidget::pictureBytes() const { return effect_->pictureBytes(); }

bool LayerWidget::hasPicture() const { return effect_->hasPicture(devicePixelRatioF()); }

void LayerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    LayerCompositor::renderContents(painter, *layer_, layer_->now());
}

void LayerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncFrame();
}

void LayerWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncFrame();
}

void LayerWidget::syncFrame() {
    const Point position = qt::fromQt(QPointF(pos()));
    const Rect bounds{0, 0, double(width()), double(height())};
    if (layer_->position() == position && layer_->bounds() == bounds) return;
    LayerTransaction::withoutActions([&] {
        layer_->setPosition(position);
        layer_->setBounds(bounds);
    });
}

}  // namespace tilio
