# Another X client that holds a server grab, as a screen locker or a window manager does for a moment:
# while it holds it, the server serves no other client. Prints "grabbed", then holds the grab until
# it is killed. Only libX11 (through ctypes): nothing to install.
# Usage: python3 xgrab.py
import ctypes
import sys
import time

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XGrabServer.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
x.XGrabServer(display)
x.XSync(display, 0)
print("grabbed", flush=True)
while True:
    time.sleep(3600)
