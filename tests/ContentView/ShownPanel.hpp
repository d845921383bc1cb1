#pragma once

// The composed launch panel over the sample home, shown and focused, with
// typing and clicks that take the path real ones take.
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "App/PanelWindowFixture.hpp"
#include "Views/ContentView/Core/SearchDragLog.hpp"
#include "Views/ContentView/SearchTextField.hpp"

namespace tilio::testing {

struct ShownPanel : PanelWindowFixture {
    enum class Layout { sample, empty, emptyWhileScanning };
    explicit ShownPanel(const char* language = "english", Layout layout = Layout::sample) {
        defaults.set("Tilio.appLanguage", std::string(language));
        if (layout == Layout::empty) {
            // Nothing to show: the one application is hidden (the store is not loading).
            storage->pages.resize(1);
            storage->pages[0].items.resize(1);
            storage->pages[0].items[0].isHidden = true;
        }
        if (layout == Layout::emptyWhileScanning) storage->pages.clear();
        scheduler.holdBackgroundWork(layout == Layout::emptyWhileScanning);
        std::filesystem::remove(SearchDragLog::url());
        summon();
    }
    // Shown and faded in; the search focus is asked for at 0.38 s.
    void summon() {
        controller->show();
        scheduler.advance(0.3);
        processEventsUntil([this] { return panel()->windowOpacity() >= 1; });
        scheduler.advance(0.7);
        scheduler.runUntilIdle();
        // The window manager's activation arrives as an event; the focus follows it.
        processEventsUntil([this] { return foreground() && foreground()->searchField().hasFocus(); });
    }
    TilioForegroundLayer& layer() const { return *foreground(); }
    SearchTextField& field() const { return layer().searchField(); }
    void type(const char* keys) {
        QTest::keyClicks(&field(), keys);
        scheduler.runUntilIdle();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&field(), key, modifiers);
        scheduler.runUntilIdle();
    }
    std::string selectedName() const {
        const auto& id = layer().keyboardSelectionID();
        if (!id) return "none";
        for (const auto& page : layer().pages())
            for (const auto& item : page)
                if (item.id == *id) return item.displayName;
        return "gone";
    }
    // Input as the window system delivers it: to the window, which hands it
    // to the widget under the pointer or with the focus, through the monitors.
    QWindow* window() const { return panel()->windowHandle(); }
    QPoint inWindow(const QWidget& widget, QPointF point) const { return widget.mapTo(panel(), point.toPoint()); }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window(), button, {}, at);
        scheduler.runUntilIdle();
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) QTest::mouseMove(window(), from + (to - from) * i / 10);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, to);
        scheduler.runUntilIdle();
    }
    void typeIntoWindow(const char* keys) {
        for (const char* key = keys; *key; ++key) QTest::keyClick(window(), *key);
        scheduler.runUntilIdle();
    }
    void keyIntoWindow(Qt::Key key) {
        QTest::keyClick(window(), key);
        scheduler.runUntilIdle();
    }
    LaunchItem storedItem(const std::string& name) const {
        for (const auto& item : store->items())
            if (item.displayName == name) return item;
        return {};
    }
    static int logLines(const std::string& prefix) {
        std::ifstream in(SearchDragLog::url());
        int count = 0;
        for (std::string line; std::getline(in, line);) count += line.find(prefix) != std::string::npos;
        return count;
    }
};


}  // namespace tilio::testing
