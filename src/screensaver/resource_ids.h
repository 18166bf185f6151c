// The screensaver's own resources (the settings dialog and its controls), read by the resource
// compiler as well as by C++: plain macros only. The icon, the version and the string table are the
// package's (their numbers stay below these).
#pragma once

#define GLIMMORA_SETTINGS_DIALOG 2003
#define GLIMMORA_SCENE_FRAMES_EDIT 1000
#define GLIMMORA_FRAME_WAIT_EDIT 1001
#define GLIMMORA_SCALE_MODE_LIST 1002
#define GLIMMORA_SCENE_FRAMES_LABEL 1003
#define GLIMMORA_FRAME_WAIT_LABEL 1004
#define GLIMMORA_SCALE_MODE_LABEL 1005
#define GLIMMORA_DEFAULTS_BUTTON 1006
