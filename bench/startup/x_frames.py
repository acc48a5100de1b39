"""Fast looks at one X window through Xlib (ctypes): whether it is mapped and
a coarse fingerprint of what it shows, cheap enough to take every few
milliseconds while a program starts."""

import ctypes
import ctypes.util

_xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XGetImage.restype = ctypes.c_void_p
_xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XDestroyImage = None  # a macro; the image's own destroy function is called instead
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_char_p),
                ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.c_void_p)]


_DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
# X errors (a window that went away between two looks) must not end the probe.
_IGNORE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_xlib.XSetErrorHandler(_IGNORE)


class Display:
    def __init__(self, name):
        self.handle = _xlib.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")
        self.root = _xlib.XDefaultRootWindow(self.handle)

    def root_samples(self, left, top, width, height, step=8):
        """Every `step`-th pixel of a rectangle of the screen, as bytes (BGRx),
        or None when it cannot be read."""
        image_pointer = _xlib.XGetImage(self.handle, self.root, left, top, width, height,
                                        ALL_PLANES, Z_PIXMAP)
        if not image_pointer:
            return None
        image = _XImage.from_address(image_pointer)
        try:
            row_bytes = image.bytes_per_line
            raw = ctypes.string_at(image.data, row_bytes * image.height)
            samples = bytearray()
            for y in range(0, image.height, step):
                row = raw[y * row_bytes:(y + 1) * row_bytes]
                for x in range(0, image.width, step):
                    samples += row[x * 4:x * 4 + 3]
            return bytes(samples)
        finally:
            _DESTROY(image.destroy_image)(image_pointer)

    def close(self):
        _xlib.XCloseDisplay(self.handle)


def difference(a, b, tolerance=24):
    """The share of sampled pixels that differ noticeably between two samples."""
    if a is None or b is None or len(a) != len(b):
        return 1.0
    differing = sum(1 for i in range(0, len(a), 3)
                    if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > tolerance)
    return differing / (len(a) // 3)
