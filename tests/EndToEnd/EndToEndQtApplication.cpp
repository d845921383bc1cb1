#include "fixtures/QtTestApplication.hpp"

// The test program's QApplication (offscreen), for image handling.
static QApplication& gApplication = tilio::testing::qtTestApplication();
