// tour.cpp - the built-in tour: what a headless run without a script shows. It walks through the
// program's display modes and switches by key, opens and closes the help dialog by key and by menu,
// repeats the switches from the menu, resizes the window, and writes a screenshot of each state.
// The clock is scripted, so every run writes the same pictures.
#include "launcher.h"

namespace launcher {

const char* BuiltInTourScript() {
  return R"(# The built-in tour.
clock 0
clock-step 40
frames 3
screenshot tour-01-start.png
key F1
frames 2
screenshot tour-02-normal-map.png
key F2
frames 2
screenshot tour-03-diffuse.png
key F3
frames 2
screenshot tour-04-dot3-cube-map.png
key F4
frames 2
screenshot tour-05-dot3-cube-map-diffuse.png
key W
frames 2
screenshot tour-06-wireframe.png
key W
key F5
frames 2
screenshot tour-07-tangent-frames.png
key F5
key H
dialog-key ESCAPE
dialog-key RETURN
frames 1
menu 40006
frames 2
screenshot tour-08-menu-normal-map.png
menu 40007
menu 40008
menu 40009
menu 40002
frames 2
screenshot tour-09-menu-wireframe.png
menu 40002
menu 40003
frames 2
screenshot tour-10-menu-tangent-frames.png
menu 40003
menu 40001
dialog-button 1
resize 800 600
frames 2
screenshot tour-11-resized.png
close
)";
}

}  // namespace launcher
