#!/usr/bin/env python3
"""Brings a window manager that has just started past its start, as a desktop's panel does.

    settle_desktop.py DISPLAY

xfwm4 gives a window it maps the focus with the time of the last event it handled, and its
start ends with it taking the focus for its own window at the server's current time, a
moment after the last event of that start. A window mapped before the manager has handled
a later event asks for the focus with a time before the focus last changed, which the X
server ignores: the window stays inactive. On a player's desktop the panel and the desktop
change properties of the root window after the manager starts, long before a player starts
a program. This waits until the manager handles requests (it answers a request for a
window's frame extents only once its start is over, within a minute), then changes a
property of the root window, an event the manager handles before any window mapped after
this returns. Exits 0 once done, 1 when the manager did not answer, 2 without the display.
"""
import ctypes
import sys
import time

PROPERTY_NOTIFY = 28
CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
CARDINAL = 6
REPLACE = 0


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("atom", ctypes.c_ulong), ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessageEvent),
                ("xproperty", PropertyEvent), ("pad", ctypes.c_long * 24)]


def main():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XCheckTypedWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                           ctypes.POINTER(Event)]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_void_p, ctypes.c_int]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(sys.argv[1].encode())
    if not display:
        return 2
    root = x11.XDefaultRootWindow(display)
    probe = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    x11.XSelectInput(display, probe, PROPERTY_CHANGE_MASK)
    extents = x11.XInternAtom(display, b"_NET_FRAME_EXTENTS", 0)
    request = Event()
    request.xclient.type = CLIENT_MESSAGE
    request.xclient.window = probe
    request.xclient.message_type = x11.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", 0)
    request.xclient.format = 32
    x11.XSendEvent(display, root, 0, SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK,
                   ctypes.byref(request))
    x11.XFlush(display)
    answered = False
    deadline = time.monotonic() + 60
    event = Event()
    while not answered and time.monotonic() < deadline:
        while x11.XCheckTypedWindowEvent(display, probe, PROPERTY_NOTIFY, ctypes.byref(event)):
            answered = answered or event.xproperty.atom == extents
        if not answered:
            time.sleep(0.002)
    settled = ctypes.c_long(1)
    x11.XChangeProperty(display, root, x11.XInternAtom(display, b"QUENDRIS_DESKTOP_SETTLED", 0),
                        CARDINAL, 32, REPLACE, ctypes.byref(settled), 1)
    x11.XDestroyWindow(display, probe)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0 if answered else 1


if __name__ == "__main__":
    sys.exit(main())
