// What the framework draws and opens through the desktop: the splash bitmap,
// the class background and the result files.
#include "app_framework.h"

#include <cstdio>

HBRUSH FrameworkBackgroundBrush() {
    return nullptr;
}

void AppFramework::OpenResultFiles() {
    FILE* f = fopen("glimmerfen_results.csv", "rt");
    if (!f) return;
    fclose(f);
}

void AppFramework::PaintSplash() {}
