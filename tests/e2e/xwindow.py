# A plain X window made by another program, for the guest's end-to-end scripts: what a screensaver's
# settings dialog gives for its preview. Prints the window's id, then waits until it is killed.
# Usage: python3 xwindow.py X Y WIDTH HEIGHT [vroot]
#   vroot: the window also names itself the virtual root (__SWM_VROOT), as virtual desktops do.
# Only libX11 (through ctypes): nothing to install.
import ctypes
import sys
import time

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
left, top, width, height = (int(v) for v in sys.argv[1:5])
# White, so that the picture's black bars are told apart from the window around them.
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), left, top, width, height, 0, 0, 0xFFFFFF)
if len(sys.argv) > 5 and sys.argv[5] == "vroot":
    XA_WINDOW = 33
    value = ctypes.c_ulong(window)
    x.XChangeProperty(display, window, x.XInternAtom(display, b"__SWM_VROOT", 0), XA_WINDOW, 32, 0,
                      ctypes.byref(value), 1)
x.XMapWindow(display, window)
x.XSync(display, 0)
print("0x%x" % window, flush=True)
while True:
    time.sleep(3600)
