#include <QDir>
#include <QFile>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fixtures/QtTestApplication.hpp"

// The test program's QApplication, made before any test runs, on two offscreen screens side by
// side as two monitors, each 1512 × 982; the first is the primary one.
static QApplication& gApplication = []() -> QApplication& {
    const QString config = QDir::temp().filePath("tilio-panel-screens-" + QString::number(::getpid()) + ".json");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"screens": [
            {"name": "MONITOR-1", "x": 0, "y": 0, "width": 1512, "height": 982, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "MONITOR-2", "x": 1512, "y": 0, "width": 1512, "height": 982, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
        file.close();
    }
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.toStdString()).c_str(), 1);
    QApplication& application = tilio::testing::qtTestApplication();
    QFile::remove(config);
    return application;
}();
