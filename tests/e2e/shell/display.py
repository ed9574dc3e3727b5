"""What the test display offers, read straight from Xlib and EGL (ctypes, no GL context):
the EGL driver's name, and the screen's pixels as the user sees them (after the compositor)."""
import ctypes
import struct
import zlib

_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def desktop_ready():
    """Whether a window manager and a compositor have taken the screen: each owns its
    manager selection (WM_S0, _NET_WM_CM_S0) once it runs."""
    d = _x11.XOpenDisplay(None)
    if not d:
        return False
    try:
        return all(_x11.XGetSelectionOwner(d, _x11.XInternAtom(d, name, 0)) for name in (b"WM_S0", b"_NET_WM_CM_S0"))
    finally:
        _x11.XCloseDisplay(d)


def egl_driver_name():
    """The EGL driver of the X display (Mesa's "swrast" for llvmpipe under Xvfb); None without
    EGL or the query."""
    egl = ctypes.CDLL("libEGL.so.1")
    egl.eglGetDisplay.restype = ctypes.c_void_p
    egl.eglGetDisplay.argtypes = [ctypes.c_void_p]
    egl.eglInitialize.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    egl.eglTerminate.argtypes = [ctypes.c_void_p]
    egl.eglGetProcAddress.restype = ctypes.c_void_p
    egl.eglGetProcAddress.argtypes = [ctypes.c_char_p]
    # The X connection stays open: Mesa keeps hooks on it that crash a later XCloseDisplay.
    x = _x11.XOpenDisplay(None)
    display = egl.eglGetDisplay(x)
    if not display or not egl.eglInitialize(display, None, None):
        return None
    address = egl.eglGetProcAddress(b"eglGetDisplayDriverName")
    name = None
    if address:
        query = ctypes.CFUNCTYPE(ctypes.c_char_p, ctypes.c_void_p)(address)
        raw = query(display)
        name = raw.decode() if raw else None
    egl.eglTerminate(display)
    return name


class Picture:
    """A box of the screen, kept as the server's 32-bit BGRX pixels."""

    def __init__(self, width, height, bgrx):
        self.width, self.height, self.bgrx = width, height, bgrx

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        b, g, r = self.bgrx[i:i + 3]
        return r, g, b

    def differing(self, other, tolerance=0):
        """The (x, y) of every pixel with a channel more than `tolerance` levels from the other's."""
        if self.bgrx == other.bgrx:
            return []
        a, b = self.bgrx, other.bgrx
        return [(i // 4 % self.width, i // 4 // self.width) for i in range(0, len(a), 4)
                if a[i:i + 3] != b[i:i + 3]
                and max(abs(a[i + k] - b[i + k]) for k in range(3)) > tolerance]

    def png(self):
        rgb = bytearray(self.width * self.height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = self.bgrx[2::4], self.bgrx[1::4], self.bgrx[0::4]
        line = self.width * 3
        raw = b"".join(b"\0" + bytes(rgb[y * line:(y + 1) * line]) for y in range(self.height))
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def grab(x, y, width, height):
    """The screen's pixels in the box, from the root window (what the compositor put there)."""
    d = _x11.XOpenDisplay(None)
    try:
        image = _x11.XGetImage(d, _x11.XDefaultRootWindow(d), x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            raise RuntimeError("XGetImage failed")
        im = image.contents
        assert im.bits_per_pixel == 32 and im.byte_order == 0, "expected 32-bit little-endian pixels"
        buf = ctypes.string_at(im.data, im.bytes_per_line * height)
        bgrx = b"".join(buf[row * im.bytes_per_line:row * im.bytes_per_line + width * 4] for row in range(height))
        _x11.XFree(im.data)
        _x11.XFree(image)
        return Picture(width, height, bgrx)
    finally:
        _x11.XCloseDisplay(d)


class _XClientData(ctypes.Union):
    _fields_ = [("b", ctypes.c_ubyte * 20), ("l", ctypes.c_long * 5)]  # aligned as C aligns it


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", _XClientData)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _XClientMessage), ("pad", ctypes.c_long * 24)]


_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
_CLIENT_MESSAGE, _PROPERTY_CHANGE_MASK = 33, 1 << 22


class StartupMessages:
    """The startup-notification messages broadcast on the root window from now on (each one
    the 20-byte pieces of a _NET_STARTUP_INFO_BEGIN message and its _NET_STARTUP_INFO
    continuations, up to the terminating zero)."""

    def __init__(self):
        self.d = _x11.XOpenDisplay(None)
        self.begin = _x11.XInternAtom(self.d, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = _x11.XInternAtom(self.d, b"_NET_STARTUP_INFO", 0)
        _x11.XSelectInput(self.d, _x11.XDefaultRootWindow(self.d), _PROPERTY_CHANGE_MASK)
        _x11.XSync(self.d, 0)  # selected before anything the caller starts next
        self.messages, self._partial = [], None

    def read(self):
        """Every whole message received so far."""
        event = _XEvent()
        while _x11.XPending(self.d):
            _x11.XNextEvent(self.d, ctypes.byref(event))
            if event.type != _CLIENT_MESSAGE or event.client.format != 8:
                continue
            if event.client.message_type == self.begin:
                self._partial = b""
            elif event.client.message_type != self.more or self._partial is None:
                continue
            piece = bytes(event.client.data.b)
            self._partial += piece.split(b"\0", 1)[0]
            if b"\0" in piece:
                self.messages.append(self._partial.decode(errors="replace"))
                self._partial = None
        return list(self.messages)

    def close(self):
        _x11.XCloseDisplay(self.d)


if __name__ == "__main__":
    # `display.py wait-for-desktop`: the suites start openbox and xcompmgr, then this.
    import sys
    from harness import wait_until
    if sys.argv[1:] != ["wait-for-desktop"]:
        sys.exit("usage: display.py wait-for-desktop")
    wait_until(desktop_ready, 10, what="openbox and xcompmgr on the display")
