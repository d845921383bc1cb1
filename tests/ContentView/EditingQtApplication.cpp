#include "fixtures/QtTestApplication.hpp"

// The test program's QApplication, made before any test runs.
static QApplication& gEditingApplication = tilio::testing::qtTestApplication();
