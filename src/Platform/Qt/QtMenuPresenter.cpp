#include "Platform/Qt/QtMenuPresenter.hpp"

#include <QCursor>
#include <QMenu>
#include <memory>

#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtMenuBuilder.hpp"

namespace tilio {

void QtMenuPresenter::popUp(const Menu& menu, std::optional<Point> location) {
    std::unique_ptr<QMenu> qmenu(QtMenuBuilder::build(menu));
    const QPoint at = location ? qt::toQt(*location).toPoint() : QCursor::pos();
    qmenu->exec(at);
}

}  // namespace tilio
