#include "fixtures/QtTestApplication.hpp"

// Creates the program's QApplication before any test runs.
static QApplication& gApplication = tilio::testing::qtTestApplication();
