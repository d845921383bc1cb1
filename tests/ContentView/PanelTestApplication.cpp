#include "fixtures/QtTestApplication.hpp"

// Creates the program's QApplication before any test of this folder runs.
static QApplication& gPanelTestApplication = tilio::testing::qtTestApplication();
