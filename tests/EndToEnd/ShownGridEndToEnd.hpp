#pragma once

// The program under Xvfb and a window manager over a fresh sample home, shown and focused
// once its first scan saved a full first page and a second, with the first page as drawn
// then: what a test of an interaction given up compares the screen with afterwards.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "EndToEnd/ScreenTiles.hpp"
#include "EndToEnd/SettledScreen.hpp"
#include "Stores/LayoutText.hpp"

namespace tilio::testing {

class ShownGridEndToEnd : public ::testing::Test {
protected:
    static constexpr double patience = 60;  // seconds; the suite runs under the sanitizers too
    static constexpr int pageSlots = 35;

    // `name` names the sample home's folder and prefixes the screenshots.
    explicit ShownGridEndToEnd(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        ProgramUnderXvfb::Options options;
        options.folderPrefix = "tilio-" + name_;
        options.windowManager = true;
        if (auto missing = ProgramUnderXvfb::missingTools(options); !missing.empty()) GTEST_SKIP() << missing;
        program_.emplace(options);
        ProgramUnderXvfb& program = *program_;
        beforeStart();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForPanelShown(patience));
        ASSERT_TRUE(program.waitForPanelFocused(patience));
        ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
            [&] {
                const auto layout = program.savedLayout();
                return layout.size() >= 2 && layout[0].size() == pageSlots;
            },
            patience))
            << "the first scan saved a full first page and a second";
        initial_ = program.savedLayout();
        restPointer();
        before_ = program.settledScreenshot(&ProgramUnderXvfb::showsTiles, patience);
        ASSERT_FALSE(before_.isNull()) << "the grid shows its tiles";
    }

    // Runs on the program's screen before the program starts, as a desktop's own programs do.
    virtual void beforeStart() {}

    ProgramUnderXvfb& program() { return *program_; }

    // Off the tiles, so no hover mark is in the picture.
    void restPointer() { program().moveTo({program().screenWidth() / 2, program().screenHeight() - 8}); }

    void save(const QImage& image, const std::string& moment) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = name_ + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        ProgramUnderXvfb::save(image.isNull() ? program().screenshot() : image, name + "-" + moment);
    }

    // Whether `slot` of `screen` shows the tile that `wasSlot` of `was` showed.
    bool drawnAs(const QImage& screen, int slot, const QImage& was, int wasSlot) {
        const QImage tile = tileAt(program(), was, wasSlot);
        return difference(tileAt(program(), screen, slot), tile) < samePictureLimit(tile);
    }
    // The slots of `screen` whose tile is not drawn as in the screenshot before.
    std::vector<int> slotsDrawnOtherwise(const QImage& screen) {
        std::vector<int> differing;
        for (int slot = 0; slot < pageSlots; ++slot)
            if (!drawnAs(screen, slot, before_, slot)) differing.push_back(slot);
        return differing;
    }
    // Every tile drawn as before, and nothing else on the screen changed but the caret's blink:
    // no tile floats, the pages rest where they rested, the page dots show the same page.
    bool drawnAsBefore(const QImage& screen) {
        if (screen.isNull() || !slotsDrawnOtherwise(screen).empty()) return false;
        const QRect changed = SettledScreen::difference(before_, screen);
        return changed.width() <= SettledScreen::caretWidth && changed.height() <= SettledScreen::caretHeight;
    }

    // The screen once it settled and stayed `drawn` (null when it never did).
    QImage settledWhere(const std::function<bool(const QImage&)>& drawn) {
        return program().settledScreenshot(drawn, patience);
    }

    // F4 shows the hidden panel again: `shown` is the screen once it settled drawn as before,
    // else as it settled (saved as `moment`).
    void summonAgain(const std::string& moment, QImage& shown) {
        ASSERT_TRUE(program().key("F4"));
        ASSERT_TRUE(program().waitForPanelShown(patience));
        ASSERT_TRUE(program().waitForPanelFocused(patience));
        const QImage summoned = settledWhere([&](const QImage& screen) { return drawnAsBefore(screen); });
        save(summoned, moment);
        shown = summoned.isNull() ? program().settledScreenshot({}, patience) : summoned;
    }

    std::string name_;
    std::optional<ProgramUnderXvfb> program_;
    LayoutText initial_;
    QImage before_;
};

}  // namespace tilio::testing
