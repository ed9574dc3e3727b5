"""A stand-in desktop notification service on the test's private session bus: it owns
org.freedesktop.Notifications and records every Notify call. It speaks the D-Bus wire
protocol itself (little-endian messages over the bus's Unix socket), standard library only."""
import os
import socket
import struct
import threading

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CALL, RETURN, ERROR, SIGNAL = 1, 2, 3, 4


class Writer:
    """Marshals values into a message body; alignment counts from the start of the message,
    which is also the start of the body since every body begins at an 8-byte boundary."""

    def __init__(self):
        self.buf = bytearray()

    def pad(self, n):
        self.buf += b"\0" * (-len(self.buf) % n)

    def byte(self, v):
        self.buf += bytes([v])

    def u32(self, v):
        self.pad(4)
        self.buf += struct.pack("<I", v)

    def string(self, v):
        data = v.encode()
        self.u32(len(data))
        self.buf += data + b"\0"

    def signature(self, v):
        self.buf += bytes([len(v)]) + v.encode() + b"\0"

    def variant(self, sig, v):
        self.signature(sig)
        {"s": self.string, "o": self.string, "u": self.u32, "g": self.signature}[sig](v)


class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def align(self, n):
        self.pos += -self.pos % n

    def u32(self):
        self.align(4)
        (v,) = struct.unpack_from("<I", self.data, self.pos)
        self.pos += 4
        return v

    def string(self):
        n = self.u32()
        v = self.data[self.pos:self.pos + n].decode()
        self.pos += n + 1
        return v

    def signature(self):
        n = self.data[self.pos]
        v = self.data[self.pos + 1:self.pos + 1 + n].decode()
        self.pos += n + 2
        return v

    def variant(self):
        sig = self.signature()
        return {"s": self.string, "o": self.string, "u": self.u32, "g": self.signature}[sig]()


def message(kind, serial, fields, body_sig="", body=b"", flags=0):
    header = Writer()
    for b in (ord("l"), kind, flags, 1):
        header.byte(b)
    header.u32(len(body))
    header.u32(serial)
    fw = Writer()
    fw.buf = bytearray(len(header.buf) + 4)  # field array starts after its length word
    for code, sig, value in fields + ([(8, "g", body_sig)] if body_sig else []):
        fw.pad(8)
        fw.byte(code)
        fw.variant(sig, value)
    array = fw.buf[len(header.buf) + 4:]
    header.u32(len(array))
    header.buf += array
    header.pad(8)
    return bytes(header.buf) + body


class NotificationHost:
    """Owns the name on the bus at `address` and keeps every notification as a dict."""

    def __init__(self, address):
        path = dict(p.split("=", 1) for p in address.split(":", 1)[1].split(","))["path"]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        if not self._line().startswith(b"OK"):
            raise AssertionError("the bus refused the stand-in notification service")
        self.sock.sendall(b"BEGIN\r\n")
        self.serial = 0
        self.notifications = []
        self.rest = b""
        self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")
        body = Writer()
        body.string(NAME)
        body.u32(4)  # do not queue
        reply = self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", "su", bytes(body.buf))
        if Reader(reply[1]).u32() != 1:
            raise AssertionError(f"could not own {NAME}")
        threading.Thread(target=self._serve, daemon=True).start()

    def _line(self):
        data = b""
        while not data.endswith(b"\r\n"):
            data += self.sock.recv(1)
        return data

    def _read(self):
        while True:
            if len(self.rest) >= 16:
                body_len, _, fields_len = struct.unpack_from("<III", self.rest, 4)
                total = 16 + fields_len + (-(16 + fields_len) % 8) + body_len
                if len(self.rest) >= total:
                    data, self.rest = self.rest[:total], self.rest[total:]
                    return self._parse(data)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.rest += chunk

    @staticmethod
    def _parse(data):
        kind, serial = data[1], struct.unpack_from("<I", data, 8)[0]
        fields_len = struct.unpack_from("<I", data, 12)[0]
        r, fields = Reader(data, 16), {}
        while r.pos < 16 + fields_len:
            r.align(8)
            code = data[r.pos]
            r.pos += 1
            fields[code] = r.variant()
        body_start = 16 + fields_len + (-(16 + fields_len) % 8)
        return {"kind": kind, "serial": serial, "fields": fields}, data[body_start:]

    def _send(self, kind, fields, body_sig="", body=b""):
        self.serial += 1
        self.sock.sendall(message(kind, self.serial, fields, body_sig, body))
        return self.serial

    def _call(self, dest, path, iface, member, sig="", body=b""):
        serial = self._send(CALL, [(1, "o", path), (2, "s", iface), (3, "s", member), (6, "s", dest)], sig, body)
        while True:
            head, reply = self._read()
            if head["kind"] in (RETURN, ERROR) and head["fields"].get(5) == serial:
                if head["kind"] == ERROR:
                    raise AssertionError(f"{member}: {head['fields'].get(4)}")
                return head, reply

    def _answer(self, head, sig="", body=b"", error=None):
        fields = [(5, "u", head["serial"]), (6, "s", head["fields"][7])]
        if error:
            return self._send(ERROR, fields + [(4, "s", error)])
        return self._send(RETURN, fields, sig, body)

    def _serve(self):
        try:
            while True:
                head, body = self._read()
                if head["kind"] != CALL:
                    continue
                member = head["fields"].get(3)
                out = Writer()
                if member == "Notify":
                    r = Reader(body)
                    app, _, _, summary, text = r.string(), r.u32(), r.string(), r.string(), r.string()
                    self.notifications.append({"app": app, "summary": summary, "body": text})
                    out.u32(len(self.notifications))
                    self._answer(head, "u", bytes(out.buf))
                elif member == "GetServerInformation":
                    for s in ("stand-in", "orvi tests", "1.0", "1.2"):
                        out.string(s)
                    self._answer(head, "ssss", bytes(out.buf))
                elif member == "GetCapabilities":
                    out.u32(0)
                    self._answer(head, "as", bytes(out.buf))
                else:
                    self._answer(head, error="org.freedesktop.DBus.Error.UnknownMethod")
        except (EOFError, OSError):
            pass

    def close(self):
        self.sock.close()
