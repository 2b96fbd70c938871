#pragma once

#include <QApplication>

// The test process's one application, on the offscreen platform so widget
// tests need no display. Made at the first call and destroyed after the last
// test (Qt objects of earlier tests may still refer to it until then).
QApplication &offscreenApplication();
